#include "engine/Buffers.h"

#include <cstddef>
#include <cstring>

namespace {

// Rewrites one byte of every page of the span with the value it holds:
// the system maps each page in, nothing changes.
void MapSpan(float* data, size_t floats) {
  if (!data || floats == 0) return;
  const size_t page = 4096;
  volatile unsigned char* bytes = reinterpret_cast<unsigned char*>(data);
  const size_t size = floats * sizeof(float);
  for (size_t offset = 0; offset < size; offset += page) bytes[offset] = bytes[offset];
  bytes[size - 1] = bytes[size - 1];
}

}  // namespace

void CMonoBuffer::SetSamplesCount(unsigned int n) {
  if (n == 0 || n == m_count) return;
  m_count = n;
  if (!m_data || n > m_capacity) SetupBuffer();
}

void CMonoBuffer::Reserve(unsigned int n) {
  if (m_data && n <= m_capacity) return;
  _Allocate(n < m_count ? m_count : n);
}

void CMonoBuffer::SetupBuffer() { _Allocate(m_count); }

void CMonoBuffer::_Allocate(unsigned int n) {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
  if (n > 0) {
    m_data = new float[n];
    m_capacity = n;
  }
}

void CMonoBuffer::Clear(unsigned int n) {
  if (!m_data) return;
  if (n > m_count) n = m_count;
  std::memset(m_data, 0, n * sizeof(float));
}

void CMonoBuffer::MapPages() { MapSpan(m_data, m_count); }

void CMonoBuffer::ReleaseBuffer() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
}

void CStereoBuffer::SetSamplesCount(unsigned int n) {
  if (n == 0 || n == m_count) return;
  m_count = n;
  if (!m_data || n > m_capacity) SetupBuffer();
}

void CStereoBuffer::SetupBuffer() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
  if (m_count > 0) {
    m_data = new float[2 * static_cast<size_t>(m_count)];
    m_capacity = m_count;
  }
}

void CStereoBuffer::Clear(unsigned int n) {
  if (!m_data) return;
  if (n > m_count) n = m_count;
  std::memset(m_data, 0, n * sizeof(float));
  std::memset(m_data + m_count, 0, n * sizeof(float));
}

// The whole room, not only the current count: the right channel starts at
// the count, so another oversampling factor within the room moves it onto
// pages the current count leaves unwritten.
void CStereoBuffer::MapPages() { MapSpan(m_data, 2 * static_cast<size_t>(m_capacity)); }

void CStereoBuffer::ReleaseBuffer() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
}
