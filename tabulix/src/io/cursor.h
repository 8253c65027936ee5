// Bounded little-endian reading over a byte span. Every read checks the
// remaining length; a short read sets the failed flag and yields zero, so a
// parser can read a whole fixed block and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tabulix {

class Cursor {
public:
    Cursor() = default;
    explicit Cursor(std::span<const uint8_t> data) : data_(data) {}
    Cursor(const uint8_t* p, size_t n) : data_(p, n) {}

    size_t pos() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return data_.size() - pos_; }
    bool ok() const { return !failed_; }
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    const uint8_t* here() const { return data_.data() + pos_; }

    bool has(size_t n) const { return n <= remaining(); }

    uint8_t u8() {
        if (!has(1)) return fail(), 0;
        return data_[pos_++];
    }
    uint16_t u16() {
        if (!has(2)) { failed_ = true; pos_ = data_.size(); return 0; }
        uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        if (!has(4)) { failed_ = true; pos_ = data_.size(); return 0; }
        const uint8_t* p = data_.data() + pos_;
        pos_ += 4;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    uint64_t u64() {
        if (!has(8)) { failed_ = true; pos_ = data_.size(); return 0; }
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
        pos_ += 8;
        return v;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    double f64() {
        uint64_t bits = u64();  // 0, and failed, when fewer than 8 bytes remain
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    bool skip(size_t n) {
        if (!has(n)) { failed_ = true; pos_ = data_.size(); return false; }
        pos_ += n;
        return true;
    }
    // A sub-span of n bytes; empty and failed when fewer remain.
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) { failed_ = true; pos_ = data_.size(); return {}; }
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    void seek(size_t p) {
        if (p > data_.size()) { failed_ = true; pos_ = data_.size(); return; }
        pos_ = p;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace tabulix
