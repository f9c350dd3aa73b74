#pragma once
// Renders an Audio Unit slice by slice as a host does: stereo output into
// the buffers held here, the time stamp advancing by a slice each call.

#include <cstring>
#include <vector>

#include "platform/au/AUComponent.h"

class CBenchSlices {
 public:
  explicit CBenchSlices(UInt32 frames)
      : m_frames(frames), m_list(AudioBufferListSize(2)), m_left(frames), m_right(frames) {
    std::memset(&m_stamp, 0, sizeof(m_stamp));
  }

  OSStatus Render(AudioUnit unit) {
    AudioBufferList* list = reinterpret_cast<AudioBufferList*>(m_list.data());
    list->mNumberBuffers = 2;
    float* data[2] = {m_left.data(), m_right.data()};
    for (int k = 0; k < 2; ++k) {
      list->mBuffers[k].mNumberChannels = 1;
      list->mBuffers[k].mDataByteSize = m_frames * sizeof(float);
      list->mBuffers[k].mData = data[k];
    }
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus err = AudioUnitRender(unit, &flags, &m_stamp, 0, m_frames, list);
    m_stamp.mSampleTime += m_frames;
    return err;
  }

 private:
  UInt32 m_frames;
  AudioTimeStamp m_stamp;
  std::vector<UInt8> m_list;
  std::vector<float> m_left;
  std::vector<float> m_right;
};
