#pragma once
// Applies the amplitude envelope and the voice switch to a voice's stereo
// bus output, and mixes a sub-voice's buses into the bus mixes.

class CBusOutput;
class CStereoBuffer;
class CVoice;
class IGlobalSynth;

// Where a voice's gain comes from in a block.
enum AMP_GAIN_SOURCE : unsigned int {
  AMP_GAIN_NONE,           // no modulation: gain 1
  AMP_GAIN_ENVELOPE,       // amp envelope x voice switch
  AMP_GAIN_RELEASE_LEVEL,  // voice switch x frozen level (legato release)
};

class CAmpEnv {
 public:
  explicit CAmpEnv(IGlobalSynth* synth);
  ~CAmpEnv();

  // Multiplies n samples (at the oversampled rate) of left and right in
  // place by the voice's gain.
  void Process(CVoice* voice, float* left, float* right, unsigned int n);

  // A sub-voice's tail, one pass per channel: each of the two bus inputs
  // busIn[b] times bus b's output gains (outputs[b]; outputs is null when
  // the buses run once on the mix), times the voice's gain, stored into
  // busMix[b] (store: the first sub-voice of the block, x + 0, so -0 turns
  // +0) or added to it. The same products in the same order as
  // CBusOutput::Process, then Process, then the add. busIn is left as it was.
  void MixVoice(CVoice* voice, CStereoBuffer* busIn, CStereoBuffer* busMix, const CBusOutput* const* outputs,
                bool store, unsigned int n);

 private:
  struct GAIN {
    AMP_GAIN_SOURCE source;
    const float* env;
    const float* sw;
    float level;
    unsigned int shift;
  };
  GAIN _Gain(CVoice* voice);

  IGlobalSynth* m_synth;
};
