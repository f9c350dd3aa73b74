#pragma once
// The root of the engine: owns every engine module by value, keeps the list
// of sounding voices, applies pending parameter changes at the start of each
// block and renders the audio. The block driver calls Generate for each
// slice of a host block and, between slices, the voice operations, Reset,
// FirstKeyPress, ResetFreePhase and MidiControlChange (those take no lock;
// Generate holds the engine lock for its whole run).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "dsp/BusProcessor.h"
#include "dsp/BusRouter.h"
#include "engine/AmpEnv.h"
#include "engine/Buffers.h"
#include "engine/DownSampler.h"
#include "engine/EffectsMatrix.h"
#include "engine/ICommandHandler.h"
#include "engine/MasterSection.h"
#include "engine/MemoryPool.h"
#include "engine/ModulationMatrix.h"
#include "engine/ParamHandler.h"
#include "engine/SampleRecorder.h"
#include "engine/SettingWorker.h"
#include "engine/SoundChange.h"
#include "engine/UnisonLanes.h"
#include "engine/UnisonMapper.h"
#include "engine/VoicePool.h"
#include "fx/Exciter.h"
#include "fx/TranceGate.h"
#include "osc/Oscillator.h"

class IGlobalSynth;
class CVoice;
class AudioEffectX;

// Longest slice rendered in one pass. A larger host block size is clamped
// to it; Generate splits longer host blocks into slices of at most the
// block size, so nothing is lost.
const unsigned int MAX_ENGINE_BLOCK_SIZE = 8192;

// Highest host rate accepted (the host layer accepts no higher one). The
// filter memory blocks grow with the rate: far above it their size in bytes
// no longer fits the pool's block size.
constexpr float MAX_ENGINE_SAMPLE_RATE = 1.0e7f;

// Oscillator render order: oscillators 2 and 4 leave their raw wave in the
// FM source for oscillators 1 and 3.
inline constexpr unsigned int OSC_RENDER_ORDER[4] = {1, 0, 3, 2};

// Resets the host's MIDI processing (queued events, held notes, arpeggiator)
// on the VST object registered with SetEffect. The host layer registers it
// together with the object.
typedef void (*HOST_PANIC_FN)(AudioEffectX* effect);

class CVoiceManager final : public ICommandHandler,
                            private CParamHandler::IWaveTablePreparer,
                            private CParamHandler::IEnginePreparer {
 public:
  explicit CVoiceManager(IGlobalSynth* synth);
  ~CVoiceManager();
  CVoiceManager(const CVoiceManager&) = delete;
  CVoiceManager& operator=(const CVoiceManager&) = delete;

  void SetEffect(AudioEffectX* effect) { m_effect = effect; }
  void SetHostPanic(HOST_PANIC_FN panic) { m_hostPanic = panic; }
  // Host rate in Hz; a rate that is not positive or above
  // MAX_ENGINE_SAMPLE_RATE is ignored.
  void SetSampleRate(float sr);
  // Gives the global synth the oversampling factor that the settings ask
  // for now (a loaded preset's, which the next block would otherwise
  // apply) and says whether that changed it. Meant for a sample rate
  // change, which builds everything for the factor anyway, in this order:
  // TakeOversamplingSetting(), the global synth's SetSampleRate(), this
  // SetSampleRate(), then SetBlockSize() again if the factor changed. The
  // next block finds the factor in place and builds nothing a second time.
  bool TakeOversamplingSetting();
  // Host frames per block; 0 is ignored, larger than MAX_ENGINE_BLOCK_SIZE is
  // clamped to it.
  void SetBlockSize(unsigned int n);
  // Deletes all voices and clears the block state of the output stages.
  void Reset();
  // On the thread that is about to load a whole preset image (version as in
  // the file), before it takes the engine lock: builds what the load will
  // need, the effects of its effects-matrix cells and the levels of the user
  // wavetables its oscillators play, so that the load, under the lock, only
  // hands them over and the render thread waits for no build. Current
  // version images only (older ones are converted by the load itself).
  void StagePreset(const SYNTH_PRESET* image, unsigned int version);
  // Changes the whole sound in one step against saves and other changes:
  // everything that takes time (converting and staging the image, the
  // effects and wavetable levels it needs, the voice objects, the filter
  // memory for its voices and oversampling factor with the pages its first
  // chord writes) is built first, on this thread, without the engine lock;
  // then one hold of the lock puts the preset, the samples and the
  // caller's own parts in place by swaps and copies of fixed size. The
  // next block swaps in the new filter memory as it resets the voices.
  // Changes (also samples and wavetables from the editor) run one at a
  // time, so two at once end as one of them, whole. False when the image
  // is refused (nothing changed then). Not on the render thread.
  bool ChangeSound(SOUND_CHANGE& change) override;
  // Sets a parameter from any thread (the editor, the host, a controller
  // mapped to it). A setting that rebuilds memory (the oversampling, the
  // voice limit, unison, a filter or bus mode) is one change of the sound
  // as ChangeSound is: everything it needs (band-limited tables, voice
  // objects, filter memory with the pages every voice may write mapped in)
  // is built before the engine lock, then put in place in a
  // short hold of it. Made on the render thread (inside a CRenderScope), it
  // is handed to the instrument's own thread instead and takes effect when
  // that has built it; the sound plays on with the old value until then,
  // but GetFloatParam, GetIntParam and a save of the whole sound
  // (SavePreset) give the new value at once. Disposing the engine stops
  // such a build early and installs nothing of it.
  void SetSetting(unsigned int id, float value);
  // Marks the calling thread as the render thread while it lives (the block
  // driver around a host block, Generate around its own).
  class CRenderScope {
   public:
    explicit CRenderScope(CVoiceManager& engine);
    ~CRenderScope();
    CRenderScope(const CRenderScope&) = delete;
    CRenderScope& operator=(const CRenderScope&) = delete;

   private:
    CVoiceManager& m_engine;
    size_t m_previous;
  };
  // Makes now, on the calling thread, the settings handed to the
  // instrument's own thread and not yet made, and frees what blocks swapped
  // out (for a caller that needs the result at once; not on the render
  // thread).
  void ApplyPostedSettings();
  // Under the engine lock, held by the caller: what a save writes of the
  // oscillators' samples, with the samples shared rather than copied.
  void SaveSamples(SAVED_SAMPLE out[SOUND_OSC_COUNT]);
  // Applies pending parameter changes and rebuilds what they invalidate.
  void HandleParams();
  // Renders n host frames, added to what left and right hold. n = 0 only
  // applies pending parameter changes; a block longer than the block size is
  // rendered in slices of at most the block size.
  void Generate(float* left, float* right, unsigned int n);
  void FirstKeyPress();
  void ResetFreePhase();
  void MidiControlChange(unsigned int controller, float value);
  bool isEmpty() const { return m_voices.empty(); }

  // Voice allocation and release.
  void StartVoice(int note, float velocity, bool legato);
  void CallStartVoice(CVoice* voice);
  void StopVoice(int note);
  void DeleteVoice(int note);
  void DeleteAllVoices();
  void MuteVoice(int note);
  void UnMuteVoice(int note);
  void DeleteProcessedVoices();

  // Inspection for the host layer, the command interface and tests.
  CParamHandler* GetParamHandler() { return &m_params; }
  CModulationMatrix* GetModulationMatrix() { return &m_modMatrix; }
  CEffectsMatrix* GetEffectsMatrix() { return &m_fxMatrix; }
  COscillator* GetOscillator(unsigned int k) { return m_oscTable[k & 3]; }
  AudioEffectX* GetEffect() { return m_effect; }
  unsigned int GetVoiceCount() const { return static_cast<unsigned int>(m_voices.size()); }
  CVoice* GetVoiceAt(unsigned int i) { return i < m_voices.size() ? m_voices[i] : nullptr; }
  CVoice* GetModulatorVoice() { return m_modVoice; }
  CVoice* GetBusVoice() { return m_busVoice; }
  float GetSampleRate() const { return m_sampleRate; }
  unsigned int GetBlockSize() const { return m_blockSize; }
  float GetReleaseLevel() const { return m_releaseLevel; }
  CStereoBuffer* GetBusMixes() { return m_busMix; }
  // The oscillator outputs of the one-at-a-time path (the lock-step
  // renderer writes each lane's own, m_lanes.oscOut).
  CStereoBuffer* GetOscOutputs() { return m_oscOut; }
  CSampleRecorder* GetRecorder() { return &m_recorder; }
  const CVoicePool* GetVoicePool() const { return &m_voicePool; }
  // Filter memory blocks held beside the live pool: built ahead for a
  // change not yet swapped in, or replaced by a swap and not yet freed.
  // Under the engine lock.
  size_t GetStagedBlockCount() const { return m_stagedPool.GetTotalCount(); }
  // Whether the instrument's own thread is building a setting posted from
  // the render thread now.
  bool IsBuildingPostedSetting() const { return m_buildingSlot.load(std::memory_order_relaxed) >= 0; }
  // For tests: called on the thread that builds a setting each time it
  // lets go of the engine lock between two holds (0: after it read the
  // engine; 1: after it built memory, and before it maps in any that the
  // render may be using), so that a test can make a set-up call land exactly
  // there; and (2) on a setting thread's call once it has marked the
  // values posted so far, before it waits for the changes under way. Set
  // before any setting is made.
  void SetBuildStepHook(std::function<void(unsigned int)> hook) { m_buildStepHook = std::move(hook); }
  // The filter memory pool's size in blocks of blockBytes for a voice
  // limit and unison count (the settings' stored values): the voices up to
  // the limit and as many again fading out, within budget bytes (negative:
  // the engine's own budget, 512 MB), and never below the floor of two
  // chords of up to 16 notes with the unison count and the mono voices'
  // blocks (up to 1.5 GB of them; past that as many as 1.5 GB holds, at
  // least one chord), nor below the pool's first allocation.
  static unsigned int VoiceMemoryBlocks(float maxVoices, float unison, unsigned int blockBytes,
                                        double budget = -1.0);
  // The blocks of a pool of total blocks kept free for the fast release of
  // the voices a note start ends for memory: one such chord's, at most half
  // the pool. The voices outside their fast release hold at most the rest.
  static size_t FadeReserveBlocks(float maxVoices, float unison, size_t total);
  // The size of a filter memory block at an oversampled rate, as a rate or
  // factor change makes the pool.
  static unsigned int FilterBlockBytes(float osRate);
  // For tests and benchmarks: the budget (bytes; negative: the engine's own)
  // the next sizing of the filter memory takes. Not while a setting builds.
  void SetVoiceMemoryBudget(double bytes) { m_voiceMemoryBudget = bytes; }
  // Voices a note start has ended to make room for it since the engine was
  // made: faded out with the voice switch's fast release, and ended at once
  // while still sounding (notes coming faster than those fades, or a full
  // voice pool). Readable from any thread.
  unsigned int GetVoicesFadedForRoom() const { return m_fadedForRoom.load(std::memory_order_relaxed); }
  unsigned int GetVoicesCutForRoom() const { return m_cutForRoom.load(std::memory_order_relaxed); }
  // Whether the sub-voices of a unison note render in lock-step, their
  // filter passes side by side (on by default; the same bits either way,
  // which tests hold it to).
  void SetLockStepUnison(bool on) { m_lockStep = on; }

  // ICommandHandler, in VoiceManagerCommands.cpp.
  unsigned int GetIntParam(unsigned int id) override;
  float GetFloatParam(unsigned int id) override;
  void SetIntParam(unsigned int id, unsigned int value) override;
  void SetFloatParam(unsigned int id, float value) override;
  void ResetParamToFactory(unsigned int id) override;
  bool LoadPreset(SYNTH_PRESET* buffer, unsigned int version, unsigned int kind, unsigned int instance) override;
  unsigned int SavePreset(SYNTH_PRESET* buffer, unsigned int kind, unsigned int instance) override;
  void SetOscWaveTable(float* table, char* name, unsigned int osc) override;
  void GetOscWaveTable(float** table, char* name, unsigned int osc) override;
  void Panic() override;
  bool LoadSample(char const* path, unsigned int osc, std::string* error = nullptr) override;
  bool LoadSampleFromMemory(unsigned int osc, float* left, float* right, unsigned int frames, float rate,
                            char* name) override;
  const char* GetLoadedSamplePath(unsigned int osc) override;
  void GetSample(unsigned int osc, float** left, float** right, unsigned int& frames, float* rate) override;
  void SetSampleLoop(unsigned int osc, unsigned int start, unsigned int end) override;
  void SetRecSampleLoop(float start, float end) override;
  void SetSampleRootPitch(unsigned int osc, unsigned int pitch) override;
  unsigned int GetSampleLoopStart(unsigned int osc) override;
  unsigned int GetSampleLoopEnd(unsigned int osc) override;
  unsigned int GetSampleRootPitch(unsigned int osc) override;
  void StartRecording() override;
  void StopRecording() override;
  void ArmRecording() override;
  void DisarmRecording() override;
  void StartPlayback() override;
  void StopPlayback() override;
  bool IsPlaybackActive() override;
  void DeleteRecordedSample() override;
  bool IsRecordingActive() override;
  void GetRecordedSample(float** left, float** right, unsigned int& frames) override;
  unsigned int CopyRecordedSample(unsigned int first, unsigned int count, float* left, float* right,
                                  unsigned int& frames, unsigned int& generation) override;
  void CropRecordedSample() override;
  void TrimRecordedSample() override;
  void ReverseRecordedSample() override;
  void InsertRecordedSampleToOsc(unsigned int osc) override;

 private:
  // The settings the voice memory follows: from the store (the values last
  // set) or from a preset image about to be loaded.
  struct VOICE_SETTINGS {
    float maxVoices;
    float unison;
    float busMode;
    float oscFilterMode[4];
    float busFilterMode[2];
  };
  // What ChangeSound builds ahead for a new sound: voice objects the voice
  // pool lacks, and a whole filter memory pool with its mono voices for the
  // sound's factor at the host rate, its pages mapped in, and the
  // band-limited tables of that factor.
  struct PREPARED_ENGINE {
    bool built = false;
    unsigned int factor = 0;
    float rate = 0.0f;
    CMemoryPool pool;
    CVoice* modVoice = nullptr;
    CVoice* busVoice = nullptr;
    std::vector<std::unique_ptr<CVoice>> voices;
    // The band-limited tables of the factor when it is not the one in use.
    BL_TABLE_SET tables;
  };
  // The parameter store's call when an oscillator is set to play its user
  // wavetable: its levels are built here, on the setting's thread under the
  // engine lock, so that no block has to build them.
  void PrepareWaveTable(unsigned int osc, const float* wave) override;
  // The parameter store's call when the cell ids of the effects matrix may
  // have changed: the effects the next block needs are created here, so
  // that its rebuild only swaps them in.
  void PrepareFxMatrix(const float* cellIds) override;
  // The parameter store's call when the voice limit, the unison count or a
  // filter mode may have changed: the voice pool makes the voice objects and
  // the filter memory pool takes the blocks the voices will need now, rather
  // than growing inside a block, and maps in the pages the voices of the
  // sound write.
  void PrepareVoiceMemory(float maxVoices, float unison) override;
  // VoiceMemoryBlocks within this engine's budget; at least the pool's
  // first allocation.
  unsigned int _VoiceMemoryBlocks(float maxVoices, float unison, unsigned int blockBytes) const;
  // Voice objects for the voices up to the limit with the unison count, with
  // room for as many again in their release fade; no more main voices than
  // the voice list holds without growing.
  static size_t _PooledVoices(float maxVoices, float unison);
  // The parameter store's call when the oversampling setting may have
  // changed: the band-limited tables, the filter memory pool and the mono
  // voices for the new factor are built here, so that the block that
  // applies the factor only swaps them in.
  void PrepareOversampling(float value) override;
  // Frees what the staging slot holds (a set never swapped in, or the one a
  // swap replaced). Not on the render thread.
  void _FreeStaged();
  // The same for what a swap replaced only (a set waiting to be swapped in
  // stays); the other preparer calls free it at the next setting change.
  void _FreeReplaced();
  // Sizes a filter memory pool for the oversampled rate as a sample-rate
  // change does (touchMemory: also maps in the pages the first notes take).
  void _FillFilterPool(CMemoryPool& pool, float osRate, bool touchMemory, const VOICE_SETTINGS& s);
  // How many bytes at the start of every block of the pool the voices'
  // filters may write with the settings: the whole block when one of them
  // plays a comb, else the words a kernel keeps its state in.
  static unsigned int _PoolSpan(const VOICE_SETTINGS& s, unsigned int blockBytes);
  // Maps in the pages (_PoolSpan of each) of every free block of the pool,
  // so that no note, however many sound or fade out, maps memory in inside
  // a block. Not on the render thread.
  void _MapInFreeBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s);
  // Calls visit(block, bytes) for the blocks the sounding voices hold and
  // the bus voice's that the settings make them write, with the bytes they
  // may write of each.
  template <typename VISIT>
  void _VisitVoiceBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s, VISIT visit);
  // Under the engine lock, allocating nothing: maps in those blocks and
  // every free block of the pool.
  void _MapInVoiceBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s);
  // Maps in the pages of the bus voice's blocks (taken from pool) that the
  // pending bus filter modes write when the buses run once on the mix.
  void _TouchBusVoice(CMemoryPool& pool, CVoice* busVoice, const VOICE_SETTINGS& s);
  // Maps in the pages of the lock-step lanes such a first chord fills.
  void _MapFirstChordLanes(float maxVoices, float unison);
  // SetBlockSize without mapping anything in (inside a block).
  void _SetBlockSize(unsigned int n);
  // The rates of every stage after the sample rate or the factor changed.
  void _SetStageRates(float sr, float osRate);
  // Swaps in the staged filter memory and mono voices when they were built
  // for the current factor and rate; false when there are none such.
  // rates: also hand the stages their rates (after a factor change).
  bool _SwapInStaged(bool rates = true);
  VOICE_SETTINGS _PendingSettings();
  static VOICE_SETTINGS _SettingsOf(const SYNTH_PRESET& image);
  void _PrepareEngine(const SYNTH_PRESET& image, PREPARED_ENGINE& out);
  // The same for voice settings and an oversampling setting.
  void _PrepareEngine(const VOICE_SETTINGS& settings, float oversampling, PREPARED_ENGINE& out);
  // Makes, without the lock, the voice objects a pool of pooled lacks for
  // the settings.
  void _MakeVoices(const VOICE_SETTINGS& settings, size_t pooled, std::vector<std::unique_ptr<CVoice>>& out);
  // SetSetting off the render thread, serialised with the other changes.
  // A set-up call (rate, format, block size, initialize) may rebuild the
  // filter memory between its holds of the engine lock: a build prepared
  // for memory that is no longer the live pool is dropped and made again
  // for the pool that is live (see _TryChangeSetting).
  void _ChangeSetting(unsigned int id, float value);
  // One try of _ChangeSetting; false when what it prepared no longer fits
  // the engine at its last hold of the lock (nothing was put in place: try
  // again). last: the final try, which puts the value in place whatever
  // happened, the store's preparer building under the lock what does not
  // fit.
  bool _TryChangeSetting(unsigned int id, float value, bool last);
  // Under the engine lock: the bus voice's blocks that a bus running once
  // on the mix turns a comb with the settings next and did not with now
  // (its render writes only the words at their head until then).
  void _CollectNewBusSpans(const VOICE_SETTINGS& now, const VOICE_SETTINGS& next, std::vector<PAGE_SPAN>& out);
  // Under the engine lock: the blocks of the sounding voices and the mono
  // voices move into fresh (a pool for the same blocks, built without the
  // lock), each keeping what the voices may have written of it with the
  // settings now, and fresh becomes the live pool (the old one comes back
  // in fresh). False, nothing moved, when fresh cannot take them.
  bool _MoveVoicesInto(CMemoryPool& fresh, const VOICE_SETTINGS& now);
  // A filter of a sounding sub-voice (or the bus voice) whose setting turns
  // it into a comb: marked as not started as a comb when the setting goes
  // live, so that its lines start their first lap (what they held reads as
  // silence) rather than playing what an earlier comb of the note left.
  struct COMB_CLEAR {
    FILTER_STATE* state;
    void* block[2];
  };
  // Under the engine lock: the filters that turn into combs from now to
  // next.
  void _CollectNewCombs(const VOICE_SETTINGS& now, const VOICE_SETTINGS& next, std::vector<COMB_CLEAR>& out);
  // The instrument's own thread: applies the settings posted from the render
  // thread and frees what a swap replaced.
  void _RunWorker();
  // Takes out of the staging slot what a block's swap replaced, to be freed
  // by the caller after the lock (under the change lock).
  void _TakeSwappedOut(PREPARED_ENGINE& out);
  // Under the engine lock: everything the staging slot holds goes to out,
  // to be freed by the caller after the lock (its mono voices deleted here).
  void _EmptyStagingSlot(PREPARED_ENGINE& out);
  bool _OnRenderThread() const;
  // While the instrument's own thread builds a value posted to it: whether
  // a newer value of the same setting has been posted since (the build in
  // progress is then dropped, and the newer one built next).
  bool _Superseded() const;
  // The slot of a setting that rebuilds memory (-1 for other ids).
  static int _SettingSlot(unsigned int id);
  // The value last set for id: one handed to the instrument's own thread
  // and not in place yet (posted, or being built), else the store's.
  float _LatestSetting(unsigned int id);
  // Under the engine lock: writes into a saved image, over the store's
  // values, the settings handed to the instrument's own thread and not in
  // place yet, so that a restored save ends with them.
  void _SaveLatestSettings(SYNTH_PRESET& image);
  // Under the engine lock, after the image was loaded: puts the prepared
  // memory in the staging slot (what the slot held comes back in prepared)
  // and the voice objects in the pool; builds under the lock, as a setting
  // does, only what was not prepared (a rate changed meanwhile).
  void _InstallPrepared(PREPARED_ENGINE& prepared);
  // Under the engine lock: deletes the mono voices prepared holds (small
  // objects; their blocks belong to prepared's pool, freed after the lock).
  static void _DropPreparedVoices(PREPARED_ENGINE& prepared);
  // After a change, on its thread: while a render thread runs, waits a
  // little for the block that swaps in the new memory, then takes the
  // replaced memory out of the staging slot to be freed here.
  void _TakeReplaced(PREPARED_ENGINE& out, unsigned int swapsBefore);
  // One slice of at most the block size, after HandleParams.
  void _RenderSlice(float* left, float* right, unsigned int n);
  void _RenderVoices(unsigned int n, unsigned int frames, bool perVoiceBuses);
  // In VoiceManagerLanes.cpp. Whether the voices render in lock-step in
  // this slice (a filter pass to run side by side, no sample player).
  bool _LockStep(unsigned int n, unsigned int frames, bool perVoiceBuses);
  // Generates the modulation of a sub-voice (after its note's voice switch)
  // and adds it to the lock-step group (room for it assumed); noteStart:
  // the note's first sub-voice.
  void _AddLane(CVoice* sub, unsigned int n, unsigned int frames, bool noteStart);
  // Renders the group stage by stage, each lane into its bus inputs
  // (m_lanes.busIn), ready for the mix.
  // Renders the gathered lanes; each mixes into the bus mixes in lane order
  // as it finishes (the first sub-voice of the block stores, see _MixSubVoice).
  // Sizes the buffers that hold a slice at the oversampled rate (frames)
  // for slices of n host frames.
  void _SizeOversampledBuffers(unsigned int n, unsigned int frames);
  void _RenderLanes(unsigned int n, unsigned int frames, bool perVoiceBuses, bool& mixed);
  // A sub-voice's bus output gains (per-voice buses), amp envelope and mix.
  void _MixSubVoice(CVoice* sub, CStereoBuffer* busIn, unsigned int frames, bool perVoiceBuses, bool& mixed);
  void _ChangeOversampling();
  // SetSampleRate; touchMemory: also map in the pages of the filter memory
  // the first notes take (not inside a block).
  void _SetSampleRate(float sr, bool touchMemory);
  void _DeleteAllVoicesNow();
  // Builds the levels of wave in the oscillator's spare table, under
  // m_stageLock, unless they are there already.
  void _StageWave(unsigned int osc, const float* wave);
  // Without the engine lock, ahead of a module preset's load: the effects an
  // effects-matrix block names and the levels of a user-wavetable block,
  // built from the block as the store loads it (an older block converted
  // first, version then the current one). Other kinds build nothing.
  void _StageModule(SYNTH_PRESET* buffer, unsigned int& version, unsigned int kind, unsigned int instance);
  bool _IsReleasePredicate(CVoice* voice);
  // Whether a voice is on its way out by itself: a fast release asked for or
  // running, or its amplitude envelope run out.
  static bool _IsEnding(CVoice* voice);
  // Before a note that takes need blocks of the filter memory pool: puts
  // voices in their fast release, released notes before held ones and the
  // oldest first, until the voices outside it leave the pool's fade
  // reserve free with the note's blocks taken. They keep their blocks until
  // the fade ends.
  void _FadeOutForRoom(const CMemoryPool& pool, size_t need);
  // Ends a voice at once and gives it back to the pool: the oldest in its
  // fast release, else the oldest released note, else the oldest voice;
  // false when no voice sounds.
  bool _StealVoice();
  bool _ArpOn();
  CVoice* _FindOldest(int note);

  IGlobalSynth* m_synth;
  AudioEffectX* m_effect = nullptr;
  float m_sampleRate = 0.0f;
  CVoice* m_modVoice = nullptr;
  CVoice* m_busVoice = nullptr;
  // Built by PrepareOversampling for factor m_stagedFactor at the host rate
  // m_stagedRate (0: nothing staged); after a swap, the replaced pool and
  // mono voices, kept for the setting thread to free.
  CMemoryPool m_stagedPool;
  CVoice* m_stagedModVoice = nullptr;
  CVoice* m_stagedBusVoice = nullptr;
  unsigned int m_stagedFactor = 0;
  float m_stagedRate = 0.0f;
  unsigned int m_blockSize = 0;
  CStereoBuffer m_oscOut[4];
  // The current sub-voice's bus inputs; the left channel of input 1 doubles
  // as the FM source while the oscillators render.
  CStereoBuffer m_busIn[2];
  // Sum over all voices of bus 1 and bus 2; at the host rate after the
  // downsampler.
  CStereoBuffer m_busMix[2];
  CParamHandler m_params;
  CModulationMatrix m_modMatrix;
  CEffectsMatrix m_fxMatrix;
  COscillator m_osc[4];
  COscillator* m_oscTable[4];
  // Wavetables whose levels a setting thread built away from the engine
  // lock, each waiting to be swapped into its oscillator's table (made on
  // first use); guarded by m_stageLock, which the render thread never takes.
  std::mutex m_stageLock;
  std::unique_ptr<CWaveTable> m_stagedWave[4];
  // Held by each change of the sound for its whole run (ChangeSound, the
  // samples and wavetables from the editor, module presets), so that one
  // change is prepared and put in place before the next begins. Taken
  // before the engine lock, never under it; the render thread never takes
  // it.
  std::recursive_mutex m_changeLock;
  // Set under the engine lock while ChangeSound loads its image: the
  // store's preparer calls then leave the voice memory and oversampling to
  // what ChangeSound prepared.
  bool m_committing = false;
  // Counts the staged memory swapped in at a block start; and when, and
  // on which thread, the last block ran (ChangeSound waits for that swap
  // only while a render thread runs).
  std::atomic<unsigned int> m_swapCount{0};
  std::atomic<long long> m_lastBlockTime{0};
  std::atomic<size_t> m_renderThread{0};
  // The thread inside a CRenderScope (0: none).
  std::atomic<size_t> m_renderingThread{0};
  CBusRouter m_router;
  CBusProcessor m_bus[2];
  CTranceGate m_tranceGate;
  CMasterSection m_master;
  CAmpEnv m_ampEnv;
  CDownSampler m_downSampler;
  CUnisonMapper m_unisonMapper;
  CExciter m_exciter[2];
  UNISON_LANES m_lanes;
  bool m_lockStep = true;
  // Main voices in order of creation, oldest first, taken from the pool.
  std::vector<CVoice*> m_voices;
  CVoicePool m_voicePool{m_synth};
  float m_releaseLevel = 0.0f;
  HOST_PANIC_FN m_hostPanic = nullptr;
  // SetVoiceMemoryBudget's value.
  double m_voiceMemoryBudget = -1.0;
  std::atomic<unsigned int> m_fadedForRoom{0};
  std::atomic<unsigned int> m_cutForRoom{0};
  // Declared after the parameter store, whose engine lock it uses.
  CSampleRecorder m_recorder{&m_params.GetLock()};
  // The worker slot whose value the instrument's own thread is building
  // (-1: none); written under m_changeLock.
  std::atomic<int> m_buildingSlot{-1};
  std::function<void(unsigned int)> m_buildStepHook;
  // Last: it runs on the members above, and stops first.
  CSettingWorker m_worker;
};
