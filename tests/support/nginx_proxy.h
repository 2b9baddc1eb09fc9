#pragma once
// nginx in front of plovik-server instances, run by a test or a bench without root: the shipped
// configuration (deploy/nginx/plovik.conf) with its instances and its listen address replaced,
// inside a main configuration whose pid file, logs and temporary folders are all in a folder of
// the caller's. In the foreground (daemon off), so it is the owner's child: stopped when the owner
// goes. No gtest here, so benches can use it too.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/server_process.h"

namespace testsupport {

// The nginx program, or empty when it is not installed.
inline std::string nginxBinary() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

struct NginxOptions {
    std::filesystem::path shippedConfig;  // deploy/nginx/plovik.conf
    std::filesystem::path folder;         // made when missing; holds everything nginx writes
    std::vector<std::uint16_t> upstreams; // the instances' loopback ports
    int workers = 1;
};

class NginxProxy {
public:
    explicit NginxProxy(const NginxOptions& o) {
        const std::string binary = nginxBinary();
        if (binary.empty()) {
            error_ = "nginx is not installed";
            return;
        }
        std::ifstream in(o.shippedConfig);
        const std::string shipped{std::istreambuf_iterator<char>(in), {}};
        if (shipped.empty()) {
            error_ = "cannot read " + o.shippedConfig.string();
            return;
        }
        std::filesystem::create_directories(o.folder);
        // A port taken between the probe and nginx's bind makes nginx exit: try another.
        for (int attempt = 0; attempt < 3 && !ready(); ++attempt) {
            const std::uint16_t port = freeLoopbackPort();
            auto site = siteFor(shipped, port, o.upstreams);
            if (site.empty()) return;
            const auto conf = o.folder / "nginx.conf";
            std::ofstream(conf) << mainConfig(o, site);
            process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
                {binary, "-p", o.folder.string(), "-c", conf.string(), "-e", (o.folder / "error.log").string()},
                {},
                o.folder / "nginx.out",
                {}});
            // nginx says nothing when it is ready: wait (bounded) until its port accepts.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (process_->running() && std::chrono::steady_clock::now() < deadline) {
                if (acceptsConnections(port)) {
                    port_ = port;
                    break;
                }
                process_->wait(std::chrono::milliseconds(5));
            }
        }
        if (!ready()) {
            std::ifstream log(o.folder / "error.log");
            error_ = "nginx did not start: " + std::string(std::istreambuf_iterator<char>(log), {});
        }
    }
    ~NginxProxy() {
        if (process_ && process_->running()) {
            process_->terminate();
            process_->wait(std::chrono::seconds(10));
        }
    }
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;

    bool ready() const { return port_ != 0 && process_ && process_->running(); }
    std::uint16_t port() const { return port_; }
    const std::string& error() const { return error_; }

private:
    // The shipped site with its `server` lines in the upstream replaced by the instances and its
    // listen lines by the loopback port; empty (and error_ set) when the file is not as expected.
    std::string siteFor(const std::string& shipped, std::uint16_t port, const std::vector<std::uint16_t>& upstreams) {
        std::istringstream lines(shipped);
        std::ostringstream out;
        bool upstreamDone = false, listenDone = false;
        for (std::string line; std::getline(lines, line);) {
            const auto start = line.find_first_not_of(' ');
            const std::string word = start == std::string::npos ? "" : line.substr(start);
            if (word.rfind("server 127.0.0.1:", 0) == 0) {
                if (!upstreamDone)
                    for (auto p : upstreams)
                        out << "    server 127.0.0.1:" << p << " max_fails=3 fail_timeout=5s;\n";
                upstreamDone = true;
                continue;
            }
            if (word.rfind("listen ", 0) == 0) {
                if (!listenDone) out << "    listen 127.0.0.1:" << port << ";\n";
                listenDone = true;
                continue;
            }
            out << line << "\n";
        }
        if (!upstreamDone || !listenDone) {
            error_ = "the shipped nginx configuration has no upstream servers or listen line";
            return {};
        }
        return out.str();
    }

    static std::string mainConfig(const NginxOptions& o, const std::string& site) {
        const std::string d = o.folder.string();
        std::ostringstream c;
        c << "daemon off;\n"
          << "worker_processes " << o.workers << ";\n"
          << "pid " << d << "/nginx.pid;\n"
          << "error_log " << d << "/error.log warn;\n";
        // As root the workers would otherwise be nobody, who cannot enter the caller's folder.
        if (::geteuid() == 0) c << "user root;\n";
        c << "events { worker_connections 4096; }\n"
          << "http {\n"
          << "    access_log off;\n"
          << "    client_body_temp_path " << d << "/body;\n"
          << "    proxy_temp_path " << d << "/proxy;\n"
          << "    fastcgi_temp_path " << d << "/fastcgi;\n"
          << "    uwsgi_temp_path " << d << "/uwsgi;\n"
          << "    scgi_temp_path " << d << "/scgi;\n"
          << site << "}\n";
        return c.str();
    }

    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::string error_;
};

}  // namespace testsupport
