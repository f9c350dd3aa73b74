/*
 * Implements the harness by driving the component through the public Audio Unit calls and
 * answering its host callbacks from the harness's own state. Start chains SetFormat, SetMaxFrames,
 * InstallHostCallbacks and Initialize, stopping at the first error. Each render marks the guard
 * frames, passes a time stamp taken from m_samplePosition and advances that position on success.
 * The tempo and transport callbacks, which the unit calls during a render, read the same position,
 * m_rate and the HARNESS_TRANSPORT settings. Below that sit the sample classifier, zero-crossing
 * frequency measurement, MXCSR access and the reduced-grid switch.
 */
#include "tests/conformance/HostHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
// Gates every MXCSR access below; without it, ReadFloatControlWord returns 0 and
// WriteFloatControlWord does nothing.
#define HOST_HARNESS_HAVE_MXCSR 1
#endif

#include "engine/ICommandHandler.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "host/vst/VstSynth.h"
#include "platform/au/AudioToolbox.h"

namespace {

// Written into the unused tail of the render buffers; a render never
// produces this exact bit pattern by chance.
const uint32_t TAIL_MARK_BITS = 0x7FC0DEADu;

// Copies the bits rather than converting a number, so the float carries exactly TAIL_MARK_BITS.
float TailMark() {
  float f;
  std::memcpy(&f, &TAIL_MARK_BITS, sizeof(f));
  return f;
}

// Compares bit patterns rather than float values, so the result does not depend on how the marker
// compares as a float.
bool IsTailMark(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits == TAIL_MARK_BITS;
}

// Non-interleaved means one buffer per channel, so a frame and a packet are one 4-byte sample, not
// 4 times the channel count; the memset leaves every unset field, such as mReserved, at zero.
AudioStreamBasicDescription FloatFormat(double rate, UInt32 channels) {
  AudioStreamBasicDescription f;
  std::memset(&f, 0, sizeof(f));
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                   kAudioFormatFlagIsNonInterleaved;
  f.mBitsPerChannel = 32;
  f.mChannelsPerFrame = channels;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = f.mBytesPerPacket = 4;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// CCFHolder

CCFHolder& CCFHolder::operator=(CCFHolder&& other) noexcept {
  // Without the self check, Reset would release the held reference and the next line would then
  // null it.
  if (this != &other) {
    Reset(other.m_ref);
    other.m_ref = nullptr;
  }
  return *this;
}

// Null is accepted both as the held and as the new reference; CFRelease is only called on a
// non-null one.
void CCFHolder::Reset(CFTypeRef ref) {
  if (m_ref) CFRelease(m_ref);
  m_ref = ref;
}

// ---------------------------------------------------------------------------
// Opening and set-up

CHostHarness::CHostHarness()
    : m_left(MAX_BUFFER_FRAMES + GUARD_FRAMES), m_right(MAX_BUFFER_FRAMES + GUARD_FRAMES),
      m_listBytes(AudioBufferListSize(2)) {
  // When registration yields no component, Open returns false and m_unit stays null.
  m_component = CAUSynthRegister();
  Open();
}

CHostHarness::~CHostHarness() { Close(); }

bool CHostHarness::Open() {
  // Disposes any open instance first; the position restarts at 0 and the transport is reported as
  // changed until the first successful render.
  Close();
  if (!m_component) return false;
  if (AudioComponentInstanceNew(m_component, &m_unit) != noErr) m_unit = nullptr;
  m_samplePosition = 0.0;
  m_transportChanged = true;
  return m_unit != nullptr;
}

void CHostHarness::Close() {
  if (m_unit) AudioComponentInstanceDispose(m_unit);
  m_unit = nullptr;
}

// Format and maximum frames are set before AudioUnitInitialize, and each step runs only if the
// previous one returned noErr.
OSStatus CHostHarness::Start(double rate, UInt32 maxFrames) {
  OSStatus err = SetFormat(rate);
  if (err == noErr) err = SetMaxFrames(maxFrames);
  if (err == noErr) err = InstallHostCallbacks();
  if (err == noErr) err = Initialize();
  return err;
}

OSStatus CHostHarness::SetFormat(double rate, UInt32 channels) {
  const AudioStreamBasicDescription format = FloatFormat(rate, channels);
  OSStatus err = AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat,
                                      kAudioUnitScope_Output, 0, &format, sizeof(format));
  // m_rate changes only on success; _Beat and _MusicalTime divide by it.
  if (err == noErr) m_rate = rate;
  return err;
}

OSStatus CHostHarness::SetSampleRateProperty(double rate) {
  OSStatus err = AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate,
                                      kAudioUnitScope_Output, 0, &rate, sizeof(rate));
  if (err == noErr) m_rate = rate;
  return err;
}

OSStatus CHostHarness::SetMaxFrames(UInt32 frames) {
  return AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice,
                              kAudioUnitScope_Global, 0, &frames, sizeof(frames));
}

// The memset leaves every callback not assigned here null, so the unit sees it as not supplied.
OSStatus CHostHarness::InstallHostCallbacks() {
  HostCallbackInfo info;
  std::memset(&info, 0, sizeof(info));
  // The unit keeps this pointer for its callbacks; the harness cannot be copied, and the unit is
  // disposed in the destructor.
  info.hostUserData = this;
  info.beatAndTempoProc = _BeatAndTempo;
  info.musicalTimeLocationProc = _MusicalTime;
  info.transportStateProc = _TransportState;
  return AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                              &info, sizeof(info));
}

OSStatus CHostHarness::Initialize() { return AudioUnitInitialize(m_unit); }
OSStatus CHostHarness::Uninitialize() { return AudioUnitUninitialize(m_unit); }
OSStatus CHostHarness::Reset() {
  return AudioUnitReset(m_unit, kAudioUnitScope_Global, 0);
}

// ---------------------------------------------------------------------------
// Render

void CHostHarness::_MarkTails(UInt32 frames) {
  // Clamps to the buffer size, e.g. frames 32 marks 32..95 and frames 32768 marks 32768..32831,
  // the whole guard.
  const float mark = TailMark();
  const size_t from = frames < m_left.size() ? frames : m_left.size();
  const size_t to = std::min(m_left.size(), from + GUARD_FRAMES);
  std::fill(m_left.begin() + from, m_left.begin() + to, mark);
  std::fill(m_right.begin() + from, m_right.begin() + to, mark);
}

// Reads the range that _MarkTails marked for m_lastFrames; any guard frame on either channel that
// no longer holds the marker counts as a write past the block.
bool CHostHarness::OverrunDetected() const {
  const size_t from = m_lastFrames < m_left.size() ? m_lastFrames : m_left.size();
  const size_t to = std::min(m_left.size(), from + GUARD_FRAMES);
  for (size_t i = from; i < to; ++i)
    if (!IsTailMark(m_left[i]) || !IsTailMark(m_right[i])) return true;
  return false;
}

OSStatus CHostHarness::Render(UInt32 frames) {
  // Larger blocks are rejected before anything is touched, since the buffers hold only
  // MAX_BUFFER_FRAMES plus the guard.
  if (frames > MAX_BUFFER_FRAMES) return kAudio_ParamError;
  _MarkTails(frames);
  // Recorded before rendering, so it holds even when the render fails.
  m_lastFrames = frames;
  AudioBufferList* list = _List();
  list->mNumberBuffers = 2;
  float* data[2] = {m_left.data(), m_right.data()};
  for (UInt32 k = 0; k < 2; ++k) {
    list->mBuffers[k].mNumberChannels = 1;
    // The host announces more than the block: the block and its guard.
    list->mBuffers[k].mDataByteSize = (frames + GUARD_FRAMES) * sizeof(float);
    list->mBuffers[k].mData = data[k];
  }
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp stamp;
  std::memset(&stamp, 0, sizeof(stamp));
  stamp.mSampleTime = m_samplePosition;
  stamp.mFlags = kAudioTimeStampSampleTimeValid;
  const OSStatus err = AudioUnitRender(m_unit, &flags, &stamp, 0, frames, list);
  // Position and the changed flag move only on success, so a failed render is reported again at
  // the same sample time.
  if (err == noErr) {
    m_samplePosition += frames;
    m_transportChanged = false;
  }
  return err;
}

OSStatus CHostHarness::RenderFor(UInt32 totalFrames, UInt32 block, std::vector<float>* left,
                                 std::vector<float>* right, SAMPLE_CHECK* check) {
  // A zero block would make n zero and the loop never end.
  if (block == 0) return kAudio_ParamError;
  for (UInt32 done = 0; done < totalFrames;) {
    // The last block takes the rest: 100 frames in blocks of 32 render as 32, 32, 32 and 4.
    const UInt32 n = std::min(block, totalFrames - done);
    const OSStatus err = Render(n);
    if (err != noErr) return err;
    // An overrun returns the same code as a parameter error from the unit.
    if (OverrunDetected()) return kAudio_ParamError;
    // Only the n rendered frames are appended; the guard is never copied.
    if (left) left->insert(left->end(), m_left.begin(), m_left.begin() + n);
    if (right) right->insert(right->end(), m_right.begin(), m_right.begin() + n);
    if (check) {
      check->Add(m_left.data(), n);
      check->Add(m_right.data(), n);
    }
    done += n;
  }
  return noErr;
}

OSStatus CHostHarness::RenderIntoUnitBuffers(UInt32 frames) {
  if (frames > MAX_BUFFER_FRAMES) return kAudio_ParamError;
  // Marks and records frames as Render does, so LastFrames and OverrunDetected refer to this
  // block; the copy below writes only the first frames.
  _MarkTails(frames);
  m_lastFrames = frames;
  AudioBufferList* list = _List();
  list->mNumberBuffers = 2;
  for (UInt32 k = 0; k < 2; ++k) {
    list->mBuffers[k].mNumberChannels = 1;
    list->mBuffers[k].mDataByteSize = frames * sizeof(float);
    list->mBuffers[k].mData = nullptr;
  }
  AudioUnitRenderActionFlags flags = 0;
  AudioTimeStamp stamp;
  std::memset(&stamp, 0, sizeof(stamp));
  stamp.mSampleTime = m_samplePosition;
  stamp.mFlags = kAudioTimeStampSampleTimeValid;
  const OSStatus err = AudioUnitRender(m_unit, &flags, &stamp, 0, frames, list);
  if (err != noErr) return err;
  // A noErr render that leaves a data pointer null is reported as kAudio_ParamError, and the
  // position does not advance.
  if (!list->mBuffers[0].mData || !list->mBuffers[1].mData) return kAudio_ParamError;
  std::memcpy(m_left.data(), list->mBuffers[0].mData, frames * sizeof(float));
  std::memcpy(m_right.data(), list->mBuffers[1].mData, frames * sizeof(float));
  m_samplePosition += frames;
  m_transportChanged = false;
  return noErr;
}

// ---------------------------------------------------------------------------
// MIDI and parameters

OSStatus CHostHarness::Midi(UInt8 status, UInt8 data1, UInt8 data2, UInt32 offset) {
  return MusicDeviceMIDIEvent(m_unit, status, data1, data2, offset);
}

OSStatus CHostHarness::NoteOn(UInt8 channel, UInt8 note, UInt8 velocity, UInt32 offset) {
  // Masks the channel to 4 bits and the data to 7 bits, so channel 17 becomes 0x91 rather than
  // another status byte.
  return Midi(static_cast<UInt8>(0x90 | (channel & 0x0F)), note & 0x7F, velocity & 0x7F, offset);
}

OSStatus CHostHarness::NoteOff(UInt8 channel, UInt8 note, UInt32 offset) {
  return Midi(static_cast<UInt8>(0x80 | (channel & 0x0F)), note & 0x7F, 0, offset);
}

OSStatus CHostHarness::Controller(UInt8 channel, UInt8 controller, UInt8 value, UInt32 offset) {
  return Midi(static_cast<UInt8>(0xB0 | (channel & 0x0F)), controller & 0x7F, value & 0x7F,
              offset);
}

OSStatus CHostHarness::SetParam(UInt32 index, float value, UInt32 offset) {
  return AudioUnitSetParameter(m_unit, index, kAudioUnitScope_Global, 0, value, offset);
}

float CHostHarness::GetParam(UInt32 index) const {
  // NAN marks a failed read; GetAllParams stores it in that index's slot.
  AudioUnitParameterValue value = NAN;
  if (AudioUnitGetParameter(m_unit, index, kAudioUnitScope_Global, 0, &value) != noErr) return NAN;
  return value;
}

std::vector<float> CHostHarness::GetAllParams() const {
  std::vector<float> values(PARAM_COUNT);
  for (UInt32 k = 0; k < PARAM_COUNT; ++k) values[k] = GetParam(k);
  return values;
}

// ---------------------------------------------------------------------------
// State

CCFHolder CHostHarness::SaveState(OSStatus* error) {
  // ClassInfo hands back a reference the caller owns; the holder takes it over without an extra
  // retain.
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  const OSStatus err = AudioUnitGetProperty(m_unit, kAudioUnitProperty_ClassInfo,
                                            kAudioUnitScope_Global, 0, &state, &size);
  if (error) *error = err;
  if (err != noErr) {
    // On error any object returned anyway is released and an empty holder comes back.
    if (state) CFRelease(state);
    return CCFHolder();
  }
  return CCFHolder(state);
}

OSStatus CHostHarness::RestoreState(CFPropertyListRef state) {
  // ClassInfo is set through a pointer to the reference; the caller keeps ownership of state.
  return AudioUnitSetProperty(m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                              &state, sizeof(state));
}

std::vector<uint8_t> CHostHarness::ChunkOf(CFPropertyListRef state) {
  // A state that is not a dictionary, or whose mChunkData is not data, gives an empty vector.
  if (CFGetTypeID(state) != CFDictionaryGetTypeID()) return {};
  CFTypeRef item =
      CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("mChunkData"));
  if (CFGetTypeID(item) != CFDataGetTypeID()) return {};
  CFDataRef data = static_cast<CFDataRef>(item);
  const UInt8* bytes = CFDataGetBytePtr(data);
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + CFDataGetLength(data));
}

// Copies every key and value into a new mutable dictionary, which retains them, then replaces
// mChunkData; the passed state is unchanged, and a non-dictionary gives an empty holder.
CCFHolder CHostHarness::WithChunk(CFPropertyListRef state, const std::vector<uint8_t>& bytes) {
  if (CFGetTypeID(state) != CFDictionaryGetTypeID()) return CCFHolder();
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(state);
  const CFIndex count = CFDictionaryGetCount(dict);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (CFIndex k = 0; k < count; ++k) CFDictionarySetValue(copy, keys[k], values[k]);
  CFDataRef data = CFDataCreate(nullptr, bytes.empty() ? nullptr : bytes.data(),
                                static_cast<CFIndex>(bytes.size()));
  CFDictionarySetValue(copy, CFSTR("mChunkData"), data);
  // The dictionary retains the data, so the create reference is released here.
  CFRelease(data);
  return CCFHolder(copy);
}

// ---------------------------------------------------------------------------
// Access

CAUSynth* CHostHarness::Synth() const {
  // The unit writes its own instance pointer through this custom property; any error gives
  // nullptr.
  CAUSynth* synth = nullptr;
  UInt32 size = sizeof(synth);
  if (AudioUnitGetProperty(m_unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0, &synth,
                           &size) != noErr)
    return nullptr;
  return synth;
}

CVstSynth* CHostHarness::Vst() const {
  CAUSynth* synth = Synth();
  if (!synth || !synth->GetEffect()) return nullptr;
  // The AEffect's object field holds the AudioEffect, cast down to CVstSynth.
  return static_cast<CVstSynth*>(static_cast<AudioEffect*>(synth->GetEffect()->object));
}

ICommandHandler* CHostHarness::Commands() const {
  CVstSynth* vst = Vst();
  // The voice manager serves as the command handler.
  return vst ? static_cast<ICommandHandler*>(vst->GetVoiceManager()) : nullptr;
}

// ---------------------------------------------------------------------------
// Host callbacks

double CHostHarness::_Beat() const {
  // Seconds times beats per second: 88200 samples at 44100 Hz and 120 BPM give 2 s, 4 beats.
  return m_samplePosition / m_rate * m_transport.tempo / 60.0;
}

OSStatus CHostHarness::_BeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  CHostHarness* self = static_cast<CHostHarness*>(user);
  // Counted and the MXCSR recorded before the supply check, so a call is seen even when it answers
  // with an error.
  ++self->m_timeCallbacks;
  self->m_mxcsrInside = ReadFloatControlWord();
  if (!self->m_transport.supplyBeatAndTempo) return kAudioUnitErr_CannotDoInCurrentContext;
  if (beat) *beat = self->_Beat();
  if (tempo) *tempo = self->m_transport.tempo;
  return noErr;
}

OSStatus CHostHarness::_MusicalTime(void* user, UInt32* deltaToNextBeat, Float32* numerator,
                                    UInt32* denominator, Float64* downBeat) {
  CHostHarness* self = static_cast<CHostHarness*>(user);
  if (!self->m_transport.supplyMusicalTime) return kAudioUnitErr_CannotDoInCurrentContext;
  const double beat = self->_Beat();
  // A non-positive tempo gives 0 samples per beat, hence a delta of 0.
  const double samplesPerBeat =
      self->m_transport.tempo > 0.0 ? self->m_rate * 60.0 / self->m_transport.tempo : 0.0;
  // Beat 4.25 at 120 BPM and 44100 Hz: 22050 samples per beat, 0.75 × 22050 = 16537.5, reported as
  // 16537; on a whole beat it is 0.
  double delta = (std::ceil(beat) - beat) * samplesPerBeat;
  // A NaN fails the comparison and becomes 0; the upper limit keeps the value within UInt32.
  if (!(delta >= 0.0) || delta > 4.0e9) delta = 0.0;
  // A non-positive numerator uses 4 beats per bar for the downbeat, while the numerator itself is
  // still reported as set.
  const double beatsPerBar = self->m_transport.timeSigNumerator > 0.0f
                                 ? static_cast<double>(self->m_transport.timeSigNumerator)
                                 : 4.0;
  if (deltaToNextBeat) *deltaToNextBeat = static_cast<UInt32>(delta);
  if (numerator) *numerator = self->m_transport.timeSigNumerator;
  if (denominator) *denominator = self->m_transport.timeSigDenominator;
  if (downBeat) {
    // Start of the current bar: beat 9.5 in 4/4 is bar 2, downbeat 8; a non-finite beat gives 0.
    const double bar = std::isfinite(beat) ? std::floor(beat / beatsPerBar) : 0.0;
    *downBeat = bar * beatsPerBar;
  }
  return noErr;
}

OSStatus CHostHarness::_TransportState(void* user, Boolean* playing, Boolean* changed,
                                       Float64* sample, Boolean* cycling, Float64* cycleStart,
                                       Float64* cycleEnd) {
  CHostHarness* self = static_cast<CHostHarness*>(user);
  if (!self->m_transport.supplyTransport) return kAudioUnitErr_CannotDoInCurrentContext;
  if (playing) *playing = self->m_transport.playing;
  // True from Open until the first successful render.
  if (changed) *changed = self->m_transportChanged;
  if (sample) *sample = self->m_samplePosition;
  if (cycling) *cycling = self->m_transport.cycling;
  if (cycleStart) *cycleStart = self->m_transport.cycleStartBeat;
  if (cycleEnd) *cycleEnd = self->m_transport.cycleEndBeat;
  return noErr;
}

// ---------------------------------------------------------------------------
// Sample checks and the floating-point mode

void SAMPLE_CHECK::Add(const float* x, UInt32 n) {
  // Each sample lands in exactly one class; NaN, infinite and subnormal samples never touch the
  // peak, and counts and peak accumulate across calls.
  for (UInt32 i = 0; i < n; ++i) {
    const float v = x[i];
    switch (std::fpclassify(v)) {
      case FP_NAN:
        ++nans;
        break;
      case FP_INFINITE:
        ++infinities;
        break;
      case FP_SUBNORMAL:
        ++subnormals;
        break;
      default: {
        const float a = std::fabs(v);
        if (a > peak) peak = a;
        break;
      }
    }
  }
}

double MeasureFrequency(const float* x, size_t from, size_t to, double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  // A rising crossing is a negative sample followed by one at or above zero.
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // Interpolates linearly between the two samples: -0.2 then 0.6 places the crossing 0.25 past
      // i-1; the denominator is negative, never zero.
      const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2 || last <= first) return 0.0;
  // Crossings at 10 and 110, three in all, are 2 periods in 100 samples: 2 × 44100 / 100 = 882 Hz.
  return (count - 1) * rate / (last - first);
}

// Note 81 gives 880 Hz and note 57 gives 220 Hz.
double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

bool HaveFloatControlWord() {
#ifdef HOST_HARNESS_HAVE_MXCSR
  return true;
#else
  return false;
#endif
}

unsigned int ReadFloatControlWord() {
#ifdef HOST_HARNESS_HAVE_MXCSR
  return _mm_getcsr();
#else
  return 0;
#endif
}

void WriteFloatControlWord(unsigned int word) {
#ifdef HOST_HARNESS_HAVE_MXCSR
  _mm_setcsr(word);
#else
  (void)word;
#endif
}

// The previous word is read before the new one is written; the destructor writes it back, so the
// change lasts only for the scope.
CFloatControlWordScope::CFloatControlWordScope(unsigned int word)
    : m_saved(ReadFloatControlWord()) {
  WriteFloatControlWord(word);
}

CFloatControlWordScope::~CFloatControlWordScope() { WriteFloatControlWord(m_saved); }

bool ReducedGrid() {
  // Only the first character counts: 1 forces the full grid, 0 the reduced one, anything else
  // falls through to the build checks.
  if (const char* full = std::getenv("MORLAVINE_CONFORMANCE_FULL")) {
    if (full[0] == '1') return false;
    if (full[0] == '0') return true;
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
