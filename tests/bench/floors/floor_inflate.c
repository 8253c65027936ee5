/* Floor of reading an .xlsx: the whole file read into memory and every part of the zip
   inflated into memory with zlib, every byte touched; no XML is looked at.
   build: cc -O2 -o floor_inflate floor_inflate.c -lz      usage: floor_inflate FILE.xlsx */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static uint32_t le16(const unsigned char *p) { return p[0] | p[1] << 8; }
static uint32_t le32(const unsigned char *p) { return le16(p) | (uint32_t)le16(p + 2) << 16; }

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *b = malloc(n ? n : 1);
    if (fread(b, 1, n, f) != (size_t)n) return 1;
    fclose(f);
    /* The end of central directory record: its signature in the last 64 KiB + 22 bytes. */
    long e = n - 22;
    while (e >= 0 && e >= n - 22 - 65535 && le32(b + e) != 0x06054b50) --e;
    if (e < 0 || le32(b + e) != 0x06054b50) return 1;
    uint32_t entries = le16(b + e + 10), dir = le32(b + e + 16);
    unsigned long total = 0, sum = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const unsigned char *c = b + dir;
        if (dir + 46 > (uint32_t)n || le32(c) != 0x02014b50) return 1;
        uint32_t method = le16(c + 10), csize = le32(c + 20), usize = le32(c + 24);
        uint32_t nameLen = le16(c + 28), extraLen = le16(c + 30), commentLen = le16(c + 32);
        uint32_t local = le32(c + 42);
        dir += 46 + nameLen + extraLen + commentLen;
        const unsigned char *l = b + local;
        const unsigned char *data = l + 30 + le16(l + 26) + le16(l + 28);
        unsigned char *out = malloc(usize ? usize : 1);
        if (method == 0) {
            memcpy(out, data, usize);
        } else if (method == 8) {
            z_stream z;
            memset(&z, 0, sizeof z);
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return 1;
            z.next_in = (unsigned char *)data;
            z.avail_in = csize;
            z.next_out = out;
            z.avail_out = usize;
            if (inflate(&z, Z_FINISH) != Z_STREAM_END) return 1;
            inflateEnd(&z);
        } else {
            return 1;
        }
        for (uint32_t k = 0; k < usize; ++k) sum = sum * 31 + out[k];
        total += usize;
        free(out);
    }
    printf("parts=%u bytes=%lu sum=%lu\n", entries, total, sum);
    return 0;
}
