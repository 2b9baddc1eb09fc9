#pragma once
// The engine, as app code sees it: scene objects and components, screens and the frame loop,
// frame tasks, time, input, widgets, images, files, settings and the log. See each module's
// header for its contract; platform/engine/frame_loop.h gives the frame order.
#include "platform/engine/async.h"
#include "platform/engine/component.h"
#include "platform/engine/files.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/image.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/result.h"
#include "platform/engine/scene.h"
#include "platform/engine/screens.h"
#include "platform/engine/settings.h"
#include "platform/engine/tasks.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
