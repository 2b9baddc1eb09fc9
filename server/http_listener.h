#pragma once
// The HTTP/1.1 front of the server (Boost.Beast, kept inside http_listener.cpp). It accepts
// connections, reads each request within the limits below, hands it to the Router's handler on one
// of its worker threads and writes the answer, its head and body gathered in one write; a reply
// whose body is a file is sent in pieces of 64 KiB read as the client takes them (the first with
// the head), so a connection holds no more than that of any reply.
// Limits answered by the listener itself: more than maxConnections open -> 503 and close; headers
// over maxHeaderBytes, and chunk extensions or trailers over it (each request's total) -> 431; a
// body (Content-Length, chunked, or after gzip/deflate decoding) over the route's limit -> 413; an
// unknown Content-Encoding -> 415; no route -> 404 / 405. A request whose header does not arrive
// within requestDeadline, whose body does not arrive within requestDeadline plus its length at
// minBodyBytesPerSecond, a reply piece the client does not take within requestDeadline, or an idle
// keep-alive connection after idleTimeout, is cut off; so is a request (header and body) that brings
// fewer than minBytesPerWindow bytes in a rateWindow, however long its deadline.
// Admission: more than maxConnectionsPerAddress open from one client address -> 503 and close; a
// request whose body is large (declared over memoryBodyBytes, or chunked) while all but
// reservedSmallSlots of maxConnections are taken by such bodies -> 503, so small requests always
// find a slot. Bodies over memoryBodyBytes go to an unnamed file in bodyFolder as they arrive;
// nothing is reserved for a declared length.
// Threads: each worker thread runs its own connections from accept to close, so a handler that
// blocks delays the other connections of its thread only. start() and stop() are called from one
// owner thread; the Router must stay unchanged and alive until stop() returns.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "server/router.h"

namespace server {

using LogSink = std::function<void(std::string_view line)>;  // called from worker threads

struct HttpListenerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0 picks a free port
    unsigned threads = 4;
    std::size_t maxConnections = 256;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::chrono::milliseconds requestDeadline{30000};
    // A body gets requestDeadline plus its size at this rate (0: no extra time).
    std::uint64_t minBodyBytesPerSecond = 64 * 1024;
    std::chrono::milliseconds idleTimeout{30000};
    // A request that brings fewer bytes than this in a window (counted from the start of its
    // header, window after window) is cut off. 0 bytes: no running check.
    std::chrono::milliseconds rateWindow{10000};
    std::uint64_t minBytesPerWindow = 2048;
    std::size_t maxConnectionsPerAddress = 64;  // 0: only maxConnections bounds one address
    std::size_t reservedSmallSlots = 16;        // at most half of maxConnections is kept
    // Bodies larger than memoryBodyBytes are written here while they arrive, in files that have no
    // name once open (any left by a crash are removed at start); empty: every body in memory.
    std::filesystem::path bodyFolder{};
    std::size_t memoryBodyBytes = 64 * 1024;
    std::chrono::milliseconds stopGrace{10000};  // how long stop() waits for requests in flight
    LogSink log{};  // one line per request; must not be empty
};

// What the listener holds at one moment, for operators and tests. Any thread.
struct ListenerStats {
    std::size_t openConnections = 0;
    std::uint64_t replyBytesHeld = 0;      // reply bodies in memory now, and send buffers of file replies
    std::uint64_t peakReplyBytesHeld = 0;  // the most replyBytesHeld has been since the start
    std::size_t largeBodiesInFlight = 0;   // requests whose large body is being read now
};

class HttpListener {
public:
    // Binds and starts the worker threads. An error when the address cannot be bound.
    static base::Result<std::unique_ptr<HttpListener>> start(const Router& router, HttpListenerOptions options);
    ~HttpListener();  // stops
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    std::uint16_t port() const;
    const std::string& address() const;
    ListenerStats stats() const;
    // Stops accepting, closes idle connections, lets requests in flight finish (up to stopGrace),
    // then joins the worker threads. Idempotent.
    void stop();

    struct Impl;  // opaque; public only so that the connection code in the .cpp can name it

    // Only HttpListener can make a Key, so only start() constructs one (through make_unique).
    class Key {
        friend class HttpListener;
        Key() = default;
    };
    HttpListener(Key, std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
