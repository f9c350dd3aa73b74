/*
 * Keeps parameter values for elements, sample buffers for input and output elements, and the
 * element list of each scope. An AUElement stores its values either in an atomic array indexed by
 * id or in a mutex-guarded map, and every query branches on m_indexed to pick one. An AUIOElement
 * owns 8-byte words of sample memory and a byte vector laid out as an AudioBufferList.
 * AllocateBuffers and DeallocateBuffers rebuild that list; before a render, PrepareBuffers points
 * each entry at the caller's buffer or its own, and CopyBufferListTo hands the entries back.
 * AUScope creates the element kind its scope needs.
 */
#include "platform/au/AUScope.h"

#include <cstring>

// ---------------------------------------------------------------------------
// AUElement

void AUElement::UseIndexedParameters(UInt32 count) {
  m_indexed = true;
  {
    std::lock_guard<std::mutex> guard(m_valuesLock);
    // Indexed mode never reads the map, so sparse parameters added earlier are dropped here.
    m_values.clear();
  }
  // A count of 0 is allowed; every later Get or SetParameter then returns
  // kAudioUnitErr_InvalidParameter.
  m_indexedValues.reset(new std::atomic<AudioUnitParameterValue>[count]);
  for (UInt32 i = 0; i < count; ++i) m_indexedValues[i].store(0.0f, std::memory_order_relaxed);
  m_indexedCount = count;
}

UInt32 AUElement::GetNumberOfParameters() const {
  if (m_indexed) return m_indexedCount;
  std::lock_guard<std::mutex> guard(m_valuesLock);
  return static_cast<UInt32>(m_values.size());
}

void AUElement::GetParameterList(AudioUnitParameterID* list) const {
  if (!list) return;
  if (m_indexed) {
    // Indexed ids are exactly 0..count-1, so the list is written without touching the values.
    for (UInt32 i = 0; i < m_indexedCount; ++i) list[i] = i;
    return;
  }
  std::lock_guard<std::mutex> guard(m_valuesLock);
  // std::map iterates in ascending key order, which gives the sorted ids the header promises.
  for (const auto& entry : m_values) *list++ = entry.first;
}

bool AUElement::HasParameter(AudioUnitParameterID id) const {
  // No lock here: the count changes only during set-up, on one thread.
  if (m_indexed) return id < m_indexedCount;
  std::lock_guard<std::mutex> guard(m_valuesLock);
  return m_values.count(id) != 0;
}

OSStatus AUElement::GetParameter(AudioUnitParameterID id, AudioUnitParameterValue& value) const {
  if (m_indexed) {
    if (id >= m_indexedCount) return kAudioUnitErr_InvalidParameter;
    value = m_indexedValues[id].load(std::memory_order_relaxed);
    return noErr;
  }
  std::lock_guard<std::mutex> guard(m_valuesLock);
  auto it = m_values.find(id);
  if (it == m_values.end()) return kAudioUnitErr_InvalidParameter;
  value = it->second;
  return noErr;
}

OSStatus AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
  if (m_indexed) {
    if (id >= m_indexedCount) return kAudioUnitErr_InvalidParameter;
    // Relaxed order is enough because each value stands alone and nothing else is published with
    // it.
    m_indexedValues[id].store(value, std::memory_order_relaxed);
    return noErr;
  }
  std::lock_guard<std::mutex> guard(m_valuesLock);
  auto it = m_values.find(id);
  if (it == m_values.end()) return kAudioUnitErr_InvalidParameter;
  it->second = value;
  return noErr;
}

OSStatus AUElement::AddParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
  if (m_indexed) return kAudioUnitErr_InvalidParameter;
  std::lock_guard<std::mutex> guard(m_valuesLock);
  // operator[] inserts a missing id and overwrites an existing one, so adding an id twice only
  // sets its value.
  m_values[id] = value;
  return noErr;
}

// ---------------------------------------------------------------------------
// AUIOElement

AUIOElement::AUIOElement(const CAStreamBasicDescription& format) : m_format(format) {
  // The list exists from construction, with null buffers, so GetBufferList is usable before any
  // allocation.
  _BuildList();
}

AUIOElement::~AUIOElement() {}

void AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format) {
  m_format = format;
  // The old buffers were sized for the old frame size and stream count, so they are dropped and
  // the list is rebuilt.
  DeallocateBuffers();
}

void AUIOElement::DeallocateBuffers() {
  m_memory.clear();
  m_memory.shrink_to_fit();
  m_maxFrames = 0;
  _BuildList();
}

bool AUIOElement::AllocateBuffers(UInt32 maxFrames) {
  if (!m_format.IsUsable() || maxFrames == 0) {
    DeallocateBuffers();
    return false;
  }
  size_t bytesPerStream = static_cast<size_t>(maxFrames) * m_format.mBytesPerFrame;
  // Bytes are rounded up to whole words so that each stream starts 8-byte aligned. For example, 5
  // frames at 3 bytes is 15 bytes, which becomes 2 words.
  size_t wordsPerStream = (bytesPerStream + 7) / 8;
  m_memory.assign(wordsPerStream * m_format.NumberChannelStreams(), 0);
  m_maxFrames = maxFrames;
  _BuildList();
  return true;
}

// Sizes the list for the format's streams and points it at the own buffers.
void AUIOElement::_BuildList() {
  UInt32 streams = m_format.NumberChannelStreams();
  // A format with no streams still gets a one-entry list, so mBuffers[0] always exists.
  if (streams == 0) streams = 1;
  m_list.assign(AudioBufferListSize(streams), 0);
  GetBufferList().mNumberBuffers = streams;
  _PointListAtOwnBuffers();
}

// Allocates nothing, so a render may call it.
void AUIOElement::_PointListAtOwnBuffers() {
  AudioBufferList& list = GetBufferList();
  size_t bytesPerStream = static_cast<size_t>(m_maxFrames) * m_format.mBytesPerFrame;
  size_t wordsPerStream = (bytesPerStream + 7) / 8;
  for (UInt32 k = 0; k < list.mNumberBuffers; ++k) {
    AudioBuffer& b = list.mBuffers[k];
    b.mNumberChannels = m_format.NumberInterleavedChannels();
    // Without memory, each entry gets size 0 and null data, which PrepareBuffers reads as having
    // no own buffer to lend.
    b.mDataByteSize = m_memory.empty() ? 0 : static_cast<UInt32>(bytesPerStream);
    b.mData = m_memory.empty() ? nullptr : &m_memory[wordsPerStream * k];
  }
}

OSStatus AUIOElement::PrepareBuffers(UInt32 frames, AudioBufferList* callerList) {
  AudioBufferList& list = GetBufferList();
  UInt32 bytes = frames * m_format.mBytesPerFrame;
  // The buffer count is checked before any entry is changed.
  if (callerList && callerList->mNumberBuffers != list.mNumberBuffers) return kAudio_ParamError;
  // Clears caller pointers left over from the last render, so a caller buffer without data falls
  // back to the element's own block k.
  _PointListAtOwnBuffers();
  for (UInt32 k = 0; k < list.mNumberBuffers; ++k) {
    AudioBuffer& b = list.mBuffers[k];
    const AudioBuffer* given = callerList ? &callerList->mBuffers[k] : nullptr;
    if (given && given->mData) {
      if (given->mDataByteSize < bytes) return kAudio_ParamError;
      b.mData = given->mData;
    } else if (!b.mData || frames > m_maxFrames) {
      return kAudioUnitErr_Uninitialized;  // no own buffer to lend
    }
    b.mDataByteSize = bytes;
  }
  return noErr;
}

void AUIOElement::CopyBufferListTo(AudioBufferList* callerList) {
  if (!callerList) return;
  AudioBufferList& list = GetBufferList();
  // Only pointers and sizes are copied, for the smaller of the two buffer counts.
  UInt32 n = callerList->mNumberBuffers < list.mNumberBuffers ? callerList->mNumberBuffers
                                                               : list.mNumberBuffers;
  for (UInt32 k = 0; k < n; ++k) callerList->mBuffers[k] = list.mBuffers[k];
}

// ---------------------------------------------------------------------------
// AUScope

void AUScope::Initialize(AudioUnitScope scope, const CAStreamBasicDescription& defaultFormat) {
  m_scope = scope;
  m_defaultFormat = defaultFormat;
  m_elements.clear();
  // The global scope gets its single plain element here; SetNumberOfElements accepts only a count
  // of 1 for it.
  if (scope == kAudioUnitScope_Global) m_elements.emplace_back(new AUElement);
}

OSStatus AUScope::SetNumberOfElements(UInt32 count) {
  if (m_scope == kAudioUnitScope_Global) return count == 1 ? noErr : kAudioUnitErr_InvalidScope;
  if (count > 1024) return kAudio_ParamError;
  while (m_elements.size() > count) m_elements.pop_back();
  while (m_elements.size() < count) {
    if (m_scope == kAudioUnitScope_Input || m_scope == kAudioUnitScope_Output)
      m_elements.emplace_back(new AUIOElement(m_defaultFormat));
    else
      m_elements.emplace_back(new AUElement);
  }
  return noErr;
}

AUElement* AUScope::GetElement(UInt32 index) const {
  return index < m_elements.size() ? m_elements[index].get() : nullptr;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
  if (m_scope != kAudioUnitScope_Input && m_scope != kAudioUnitScope_Output) return nullptr;
  // The cast holds because SetNumberOfElements creates only AUIOElement objects in input and
  // output scopes.
  return static_cast<AUIOElement*>(GetElement(index));
}
