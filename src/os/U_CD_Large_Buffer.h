#pragma once

#include <cstddef>
#include <cstdint>

namespace zavrin {

// Uninitialised memory for tens or hundreds of megabytes written once, straight away: asks for
// huge pages where the system has them, since touching millions of small pages one fault at a
// time costs more than the work done in them.
class TLarge_Buffer {
public:
    // Throws std::bad_alloc when the memory cannot be had.
    explicit TLarge_Buffer(size_t size);
    ~TLarge_Buffer();
    TLarge_Buffer(const TLarge_Buffer&) = delete;
    TLarge_Buffer& operator=(const TLarge_Buffer&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;
};

} // namespace zavrin
