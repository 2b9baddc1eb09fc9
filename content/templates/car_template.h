#pragma once
// The "Car" template: a body with a cabin and four wheels that show where their wheel colliders
// are, driven by VehicleFree (automatic gearbox, rear-wheel drive, brakes on every wheel). Its root
// is tagged "Player", carries the car's body and its collider; the wheels are listed front axle
// first, left then right. Start-up only.
#include <memory>
#include <string>

#include "platform/engine/object.h"

namespace content {

std::unique_ptr<engine::GameObject> carTemplate(std::string name);

}  // namespace content
