#pragma once
// Owned float block buffers sized by a sample count. A buffer keeps its
// memory when its count shrinks, and reallocates only to grow beyond the
// largest count it has held (so a block sized for the largest count ahead
// of time can change its count later without allocating).

class CMonoBuffer {
 public:
  CMonoBuffer() = default;
  ~CMonoBuffer() { ReleaseBuffer(); }
  CMonoBuffer(const CMonoBuffer&) = delete;
  CMonoBuffer& operator=(const CMonoBuffer&) = delete;

  // Sets the count when n is non-zero; reallocates only when n exceeds the
  // memory held (the contents are then lost).
  void SetSamplesCount(unsigned int n);
  // Holds memory for at least n samples; the count is unchanged (the
  // contents are lost when it reallocates).
  void Reserve(unsigned int n);
  void SetupBuffer();
  void Clear(unsigned int n);
  // Maps in the pages of the samples counted now, keeping what they hold:
  // for the thread that prepares what a block will write, so that the
  // block does not wait for them.
  void MapPages();
  float* GetBuffer() { return m_data; }
  unsigned int GetSamplesCount() const { return m_count; }
  void ReleaseBuffer();

 private:
  // Replaces the memory by room for n samples (none for 0).
  void _Allocate(unsigned int n);

  float* m_data = nullptr;
  unsigned int m_count = 0;
  unsigned int m_capacity = 0;
};

// Left channel at data, right channel at data + count, one allocation.
class CStereoBuffer {
 public:
  CStereoBuffer() = default;
  ~CStereoBuffer() { ReleaseBuffer(); }
  CStereoBuffer(const CStereoBuffer&) = delete;
  CStereoBuffer& operator=(const CStereoBuffer&) = delete;

  // As CMonoBuffer::SetSamplesCount, for both channels.
  void SetSamplesCount(unsigned int n);
  void SetupBuffer();
  void Clear(unsigned int n);
  // As CMonoBuffer::MapPages, for both channels over the whole room (a
  // smaller count leaves the room as it is).
  void MapPages();
  float* GetLeftBuffer() { return m_data; }
  float* GetRightBuffer() { return m_data ? m_data + m_count : nullptr; }
  unsigned int GetSamplesCount() const { return m_count; }
  void ReleaseBuffer();

 private:
  float* m_data = nullptr;
  unsigned int m_count = 0;
  unsigned int m_capacity = 0;
};
