#include "sip_deflate.h"

#include <zlib.h>

namespace pjsip_detail {

namespace {

struct Deflater {
    z_stream zs{};
    bool ok = false;
    Deflater() { ok = deflateInit(&zs, 9) == Z_OK; }
    ~Deflater()
    {
        if (ok)
            deflateEnd(&zs);
    }
};

struct Inflater {
    z_stream zs{};
    bool ok = false;
    Inflater() { ok = inflateInit(&zs) == Z_OK; }
    ~Inflater()
    {
        if (ok)
            inflateEnd(&zs);
    }
};

} // namespace

int deflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len)
{
    thread_local Deflater d;
    if (!d.ok)
        return Z_MEM_ERROR;
    deflateReset(&d.zs);
    d.zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    d.zs.avail_in = static_cast<uInt>(in_len);
    d.zs.next_out = static_cast<Bytef*>(out);
    d.zs.avail_out = static_cast<uInt>(*out_len);
    int r = deflate(&d.zs, Z_FINISH);
    if (r != Z_STREAM_END)
        return r == Z_OK ? Z_BUF_ERROR : r;
    *out_len = d.zs.total_out;
    return Z_OK;
}

int inflateBody(const void* in, pj_size_t in_len, void* out, pj_size_t* out_len)
{
    thread_local Inflater f;
    if (!f.ok)
        return Z_MEM_ERROR;
    inflateReset(&f.zs);
    f.zs.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    f.zs.avail_in = static_cast<uInt>(in_len);
    f.zs.next_out = static_cast<Bytef*>(out);
    f.zs.avail_out = static_cast<uInt>(*out_len);
    int r = inflate(&f.zs, Z_FINISH);
    if (r != Z_STREAM_END)
        return (r == Z_OK || (r == Z_BUF_ERROR && f.zs.avail_in == 0)) ? Z_DATA_ERROR : r;
    *out_len = f.zs.total_out;
    return Z_OK;
}

} // namespace pjsip_detail
