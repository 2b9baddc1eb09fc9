/*
 * Undoes the Content-Encoding of a body, with a limit on the decoded size. decodeContent picks the
 * format, gunzip and zlibInflate check the wrapper around the data, and both leave the raw deflate
 * stream to inflateRaw.
 */
#include "server/content_decoding.h"

#include <boost/beast/zlib/inflate_stream.hpp>
#include <boost/crc.hpp>

#include "base/ascii.h"

namespace server {
namespace {

// Inflates raw deflate data; consumed tells how many input bytes the stream used.
DecodeStatus inflateRaw(std::string_view in, std::size_t maxBytes, std::string& out, std::size_t& consumed) {
    namespace zlib = boost::beast::zlib;
    zlib::inflate_stream stream;
    // 15 selects a 32 KiB window, the largest that deflate uses.
    stream.reset(15);
    zlib::z_params zs;
    zs.next_in = in.data();
    zs.avail_in = in.size();
    out.clear();
    char chunk[16 * 1024];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        const std::size_t inputBefore = zs.avail_in;
        boost::system::error_code ec;
        stream.write(zs, zlib::Flush::sync, ec);
        const std::size_t produced = sizeof chunk - zs.avail_out;
        if (!ec && produced == 0 && zs.avail_in == inputBefore) return DecodeStatus::malformed;  // no progress
        // Checked before appending, so out never grows past maxBytes and a highly compressed body
        // stops within one chunk of the limit.
        if (out.size() + produced > maxBytes) return DecodeStatus::tooLarge;
        out.append(chunk, produced);
        // The call that reaches the end may still deliver bytes, so the end is tested only after
        // they were appended.
        if (ec == zlib::error::end_of_stream) break;
        if (ec && ec != zlib::error::need_buffers) return DecodeStatus::malformed;
        if (produced == 0 && zs.avail_in == 0) return DecodeStatus::malformed;  // truncated stream
        if (produced == 0 && ec == zlib::error::need_buffers) return DecodeStatus::malformed;
    }
    consumed = in.size() - zs.avail_in;
    return DecodeStatus::ok;
}

DecodeStatus gunzip(std::string_view in, std::size_t maxBytes, std::string& out) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    // A gzip member has at least a 10-byte header and an 8-byte trailer.
    if (in.size() < 18 || byte(0) != 0x1f || byte(1) != 0x8b || byte(2) != 8) return DecodeStatus::malformed;
    const unsigned flags = byte(3);
    std::size_t pos = 10;
    if (flags & 4) {
        if (pos + 2 > in.size()) return DecodeStatus::malformed;
        // The length of the extra field is little-endian: bytes 0x05 0x01 mean 261, which moves
        // pos from 10 to 273. A position beyond the input is caught by the size check before
        // inflating.
        pos += 2 + (byte(pos) | (byte(pos + 1) << 8));
    }
    // The file name and the comment, in this order, each end with a zero byte.
    for (unsigned flag : {8u, 16u}) {
        if (!(flags & flag)) continue;
        while (pos < in.size() && in[pos] != '\0') ++pos;
        ++pos;
    }
    if (flags & 2) pos += 2;
    if (pos + 8 > in.size()) return DecodeStatus::malformed;
    std::size_t consumed = 0;
    // The last 8 bytes are held back so that the inflater cannot take the trailer for data.
    const DecodeStatus s = inflateRaw(in.substr(pos, in.size() - pos - 8), maxBytes, out, consumed);
    if (s != DecodeStatus::ok) return s;
    const std::size_t trailer = pos + consumed;
    // The deflate stream must end exactly at the trailer, so extra bytes or a second gzip member
    // make the body malformed.
    if (trailer + 8 != in.size()) return DecodeStatus::malformed;
    boost::crc_32_type crc;
    crc.process_bytes(out.data(), out.size());
    const std::uint32_t want = byte(trailer) | (byte(trailer + 1) << 8) | (byte(trailer + 2) << 16) |
                               (static_cast<std::uint32_t>(byte(trailer + 3)) << 24);
    if (crc.checksum() != want) return DecodeStatus::malformed;
    return DecodeStatus::ok;
}

DecodeStatus zlibInflate(std::string_view in, std::size_t maxBytes, std::string& out) {
    if (in.size() < 6) return DecodeStatus::malformed;
    const auto cmf = static_cast<unsigned char>(in[0]);
    const auto flg = static_cast<unsigned char>(in[1]);
    // Requires the deflate method, no preset dictionary and a header divisible by 31. For 0x78
    // 0x9C the value is 30876, which is 31 times 996.
    if ((cmf & 0x0F) != 8 || (flg & 0x20) || ((cmf << 8) | flg) % 31 != 0) return DecodeStatus::malformed;
    std::size_t consumed = 0;
    return inflateRaw(in.substr(2), maxBytes, out, consumed);
}

}  // namespace

DecodeStatus decodeContent(std::string_view contentEncoding, std::string& body, std::size_t maxBytes) {
    const std::string encoding = base::asciiLowered(base::trimSpaces(contentEncoding));
    if (encoding.empty() || encoding == "identity") return DecodeStatus::ok;
    std::string out;
    DecodeStatus s;
    if (encoding == "gzip" || encoding == "x-gzip")
        s = gunzip(body, maxBytes, out);
    else if (encoding == "deflate")
        s = zlibInflate(body, maxBytes, out);
    else
        return DecodeStatus::unsupported;
    // The input is a view of body, so the output is built separately and moved in only on success;
    // after a failure body still holds the encoded bytes.
    if (s == DecodeStatus::ok) body = std::move(out);
    return s;
}

}  // namespace server
