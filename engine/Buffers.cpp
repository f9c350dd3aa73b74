#include "engine/Buffers.h"

#include <cstring>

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

void CStereoBuffer::ReleaseBuffer() {
  delete[] m_data;
  m_data = nullptr;
  m_capacity = 0;
}
