/*
 * Describes each effect's settings panel as a constant table of controls and collects the tables
 * into PANELS, which is indexed by effect type with the empty panel last. Each control has a tag,
 * kind, position, default and caption, plus an optional list. A compile-time check ensures each
 * table holds exactly one control per parameter of the effect's block and one list per integer
 * setting. FxPanelDesc looks up a descriptor by type, falling back to the empty one. Each
 * CFxModule subclass constructor passes its row of PANELS to CFxModule.
 */
#include "editor/pages/FxModules.h"

#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"

namespace {

// The last four fields stay zero or null: no list, no click mode and no list size.
constexpr FX_PANEL_CONTROL Knob(long tag, FX_CONTROL_KIND kind, CCoord x, CCoord y, float defaultValue,
                                const char* caption) {
  return FX_PANEL_CONTROL{tag, kind, x, y, defaultValue, caption, nullptr, 0, 0, 0};
}
// Every panel except the equalizer has its mix knob at the same place (43,55) with default 0.5.
constexpr FX_PANEL_CONTROL Mix(long tag) { return Knob(tag, FX_CONTROL_MIX, 43, 55, 0.5f, "MIX"); }
constexpr FX_PANEL_CONTROL Small(long tag, CCoord x, CCoord y, float defaultValue, const char* caption) {
  return Knob(tag, FX_CONTROL_SMALL, x, y, defaultValue, caption);
}
// The time-sync lists: click mode 2, 35 x 14.
constexpr FX_PANEL_CONTROL Sync(long tag, CCoord x, CCoord y, float defaultValue, const char* caption) {
  // A list control bound to slTimeSync. Its default is a list position, not a normalised value.
  return FX_PANEL_CONTROL{tag, FX_CONTROL_LIST, x, y, defaultValue, caption, &slTimeSync, 2, 35, 14};
}
constexpr FX_PANEL_CONTROL Numeric(long tag, CCoord x, CCoord y, const char* caption) {
  // Numeric fields take no default from the table (0).
  return FX_PANEL_CONTROL{tag, FX_CONTROL_NUMERIC, x, y, 0.f, caption, nullptr, 0, 0, 0};
}

// The tags: the ids of the first instance's words.
using namespace FxParam;
// Each helper gives the tag of a parameter's first instance (instance 0). TableMatchesBlock then
// requires the k-th parameter to sit at firstId + 2 * k.
constexpr long ReverbId(Reverb k) { return FxParamId(PARAM_FX_REVERB, k, 0); }
constexpr long ChorusId(Chorus k) { return FxParamId(PARAM_FX_CHORUS, k, 0); }
constexpr long FlangerId(Flanger k) { return FxParamId(PARAM_FX_FLANGER, k, 0); }
constexpr long PhaserId(Phaser k) { return FxParamId(PARAM_FX_PHASER, k, 0); }
constexpr long TremoloId(Tremolo k) { return FxParamId(PARAM_FX_TREMOLO, k, 0); }
// Each band has three parameters, so band 2's frequency is parameter 3 * 2 + EQ_FREQ. Four bands
// give the 12 parameters EQ declares.
constexpr long EqId(unsigned int band, Equalizer k) { return FxParamId(PARAM_FX_EQ, 3 * band + k, 0); }
constexpr long DelayId(Delay k) { return FxParamId(PARAM_FX_DELAY, k, 0); }
constexpr long EchoesId(Echoes k) { return FxParamId(PARAM_FX_ECHOES, k, 0); }
constexpr long DistortionId(Distortion k) { return FxParamId(PARAM_FX_DISTORTION, k, 0); }
constexpr long GrainShifterId(GrainShifter k) { return FxParamId(PARAM_FX_GRAINSHIFTER, k, 0); }

constexpr FX_PANEL_CONTROL REVERB[] = {
    Mix(ReverbId(REVERB_MIX)),
    Knob(ReverbId(REVERB_SIZE), FX_CONTROL_LARGE_1, 195, 37, 0.5f, "SIZE"),
    Knob(ReverbId(REVERB_DECAY), FX_CONTROL_LARGE_2, 253, 37, 0.5f, "DECAY"),
    Small(ReverbId(REVERB_PREDELAY), 154, 66, 0.f, "PREDELAY"),
    Small(ReverbId(REVERB_LO_DAMP), 314, 22, 0.f, "LO DAMP"),
    Small(ReverbId(REVERB_HI_DAMP), 361, 22, 0.6f, "HI DAMP"),
    Small(ReverbId(REVERB_RATE), 314, 66, 0.5f, "RATE"),
    Small(ReverbId(REVERB_DEPTH), 361, 66, 0.5f, "DEPTH"),
};

// The two sync lists are the delay's integer settings. They are checked as list controls, which
// make up the 11 = 9 + 2 controls.
constexpr FX_PANEL_CONTROL DELAY[] = {
    Mix(DelayId(DELAY_MIX)),
    Small(DelayId(DELAY_TIME_L), 154, 66, 1.f, "TIME L"),
    Small(DelayId(DELAY_TIME_R), 195, 66, 1.f, "TIME R"),
    Small(DelayId(DELAY_FEEDBACK), 254, 22, 0.3f, "FEEDBACK"),
    Small(DelayId(DELAY_MONO), 254, 66, 0.f, "MONO"),
    Small(DelayId(DELAY_LOWPASS), 314, 22, 1.f, "LOWPASS"),
    Small(DelayId(DELAY_HIGHPASS), 361, 22, 0.f, "HIGHPASS"),
    Small(DelayId(DELAY_SHAPE), 314, 66, 0.f, "SHAPE"),
    Small(DelayId(DELAY_REVERSE), 361, 66, 0.f, "REVERSE"),
    Sync(PARAM_DELAY_SYNC_L, 149, 34, 2.f, "SYNC L"),
    Sync(PARAM_DELAY_SYNC_R, 190, 34, 2.f, "SYNC R"),
};

constexpr FX_PANEL_CONTROL ECHOES[] = {
    Mix(EchoesId(ECHOES_MIX)),
    Small(EchoesId(ECHOES_TIME), 176, 66, 1.f, "TIME"),
    Small(EchoesId(ECHOES_FEEDBACK), 254, 22, 0.5f, "FEEDBACK"),
    Small(EchoesId(ECHOES_STEREO), 254, 66, 1.f, "STEREO"),
    Small(EchoesId(ECHOES_ALLPASS), 314, 22, 0.25f, "ALLPASS"),
    Small(EchoesId(ECHOES_HIGHPASS), 361, 22, 0.f, "HIGHPASS"),
    Small(EchoesId(ECHOES_RATIO), 337, 66, 0.5f, "RATIO"),
    Sync(PARAM_ECHOES_SYNC, 171, 34, 1.f, "SYNC"),
};

constexpr FX_PANEL_CONTROL GRAINSHIFTER[] = {
    Mix(GrainShifterId(GRAINSHIFTER_MIX)),
    Knob(GrainShifterId(GRAINSHIFTER_RATE), FX_CONTROL_LARGE_1, 166, 37, 0.5f, "RATE"),
    Small(GrainShifterId(GRAINSHIFTER_WIDTH), 235, 44, 0.f, "WIDTH"),
    Small(GrainShifterId(GRAINSHIFTER_FEEDBACK), 282, 44, 0.f, "FEEDBACK"),
    Small(GrainShifterId(GRAINSHIFTER_TUNE), 337, 22, 0.5f, "TUNE"),
    Small(GrainShifterId(GRAINSHIFTER_TUNE_RANDOM), 337, 66, 0.f, "RANDOM"),
};

constexpr FX_PANEL_CONTROL CHORUS[] = {
    Mix(ChorusId(CHORUS_MIX)),
    Knob(ChorusId(CHORUS_DELAY), FX_CONTROL_LARGE_1, 166, 37, 0.5f, "DELAY"),
    Small(ChorusId(CHORUS_STEREO), 254, 44, 0.3f, "STEREO"),
    Small(ChorusId(CHORUS_HIGHPASS), 337, 22, 0.f, "HIGHPASS"),
    Small(ChorusId(CHORUS_RATE), 314, 66, 0.35f, "RATE"),
    Small(ChorusId(CHORUS_DEPTH), 361, 66, 0.7f, "DEPTH"),
};

constexpr FX_PANEL_CONTROL FLANGER[] = {
    Mix(FlangerId(FLANGER_MIX)),
    Knob(FlangerId(FLANGER_DELAY), FX_CONTROL_LARGE_1, 166, 37, 0.5f, "DELAY"),
    Small(FlangerId(FLANGER_FEEDBACK), 254, 22, 0.15f, "FEEDBACK"),
    Small(FlangerId(FLANGER_STEREO), 254, 66, 0.3f, "STEREO"),
    Small(FlangerId(FLANGER_HIGHPASS), 337, 22, 0.f, "HIGHPASS"),
    Small(FlangerId(FLANGER_RATE), 314, 66, 0.35f, "RATE"),
    Small(FlangerId(FLANGER_DEPTH), 361, 66, 0.45f, "DEPTH"),
};

constexpr FX_PANEL_CONTROL PHASER[] = {
    Mix(PhaserId(PHASER_MIX)),
    Knob(PhaserId(PHASER_FREQ), FX_CONTROL_LARGE_1, 166, 37, 0.5f, "FREQ"),
    Small(PhaserId(PHASER_FEEDBACK), 254, 22, 0.2f, "FEEDBACK"),
    Small(PhaserId(PHASER_STEREO), 254, 66, 0.3f, "STEREO"),
    Small(PhaserId(PHASER_MOUTH), 337, 22, 0.f, "MOUTH"),
    Small(PhaserId(PHASER_RATE), 314, 66, 0.35f, "RATE"),
    Small(PhaserId(PHASER_DEPTH), 361, 66, 0.5f, "DEPTH"),
};

constexpr FX_PANEL_CONTROL DISTORTION[] = {
    Mix(DistortionId(DIST_MIX)),
    Knob(DistortionId(DIST_DRIVE), FX_CONTROL_LARGE_1, 195, 37, 0.5f, "DRIVE"),
    Knob(DistortionId(DIST_ASYM), FX_CONTROL_LARGE_2, 253, 37, 0.5f, "ASYM"),
    Small(DistortionId(DIST_BASS), 314, 22, 0.f, "BASS"),
    Small(DistortionId(DIST_TREBLE), 361, 22, 0.f, "TREBLE"),
    Small(DistortionId(DIST_OUTPUT), 337, 66, 0.5f, "OUTPUT"),
    FX_PANEL_CONTROL{PARAM_DIST_CURVE, FX_CONTROL_LIST, 222, 14, 1.f, "CURVE", &slDistCurve, 0, 51, 13},
};

constexpr FX_PANEL_CONTROL TREMOLO[] = {
    Mix(TremoloId(TREMOLO_MIX)),
    Small(TremoloId(TREMOLO_RATE), 176, 66, 1.f, "RATE"),
    Small(TremoloId(TREMOLO_STEREO), 254, 44, 0.35f, "STEREO"),
    Small(TremoloId(TREMOLO_EDGE), 337, 22, 0.f, "EDGE"),
    Small(TremoloId(TREMOLO_GATE), 337, 66, 1.f, "GATE"),
    Sync(PARAM_TREMOLO_SYNC, 172, 34, 4.f, "SYNC"),
};

// The outer bands' bandwidth words are edited as numeric SLOPE fields, but they still count as
// parameters, not settings.
constexpr FX_PANEL_CONTROL EQ[] = {
    Small(EqId(0, EQ_BOOST), 149, 17, 0.2f, "GAIN"),
    Small(EqId(0, EQ_FREQ), 132, 61, 0.5f, "FREQ"),
    Small(EqId(1, EQ_BOOST), 199, 17, 0.37f, "GAIN"),
    Small(EqId(1, EQ_BANDWIDTH), 182, 61, 0.5f, "BW"),
    Small(EqId(1, EQ_FREQ), 216, 61, 0.8f, "FREQ"),
    Small(EqId(2, EQ_BOOST), 283, 17, 0.58f, "GAIN"),
    Small(EqId(2, EQ_BANDWIDTH), 266, 61, 0.5f, "BW"),
    Small(EqId(2, EQ_FREQ), 300, 61, 0.5f, "FREQ"),
    Small(EqId(3, EQ_BOOST), 333, 17, 0.8f, "GAIN"),
    Small(EqId(3, EQ_FREQ), 350, 61, 0.5f, "FREQ"),
    Numeric(EqId(0, EQ_BANDWIDTH), 130, 105, "SLOPE"),
    Numeric(EqId(3, EQ_BANDWIDTH), 350, 105, "SLOPE"),
};

// Expands a table into its pointer and element count for a PANELS entry.
#define CONTROLS(table) table, static_cast<unsigned int>(sizeof(table) / sizeof(table[0]))

// By effect type, then the empty slot's.
constexpr FX_PANEL_DESC PANELS[FX_TYPE_COUNT + 1] = {
    {"CFxModuleReverb", "GuiFxReverb.png", "REVERB", PRESET_KIND_REVERB, PARAM_FX_REVERB, 8, {0, 0}, 0,
     CONTROLS(REVERB)},
    {"CFxModuleDelay", "GuiFxDelay.png", "DELAY", PRESET_KIND_DELAY, PARAM_FX_DELAY, 9,
     {PARAM_DELAY_SYNC_L, PARAM_DELAY_SYNC_R}, 2, CONTROLS(DELAY)},
    {"CFxModuleEchoes", "GuiFxEchoes.png", "ECHOES", PRESET_KIND_ECHOES, PARAM_FX_ECHOES, 7, {PARAM_ECHOES_SYNC, 0},
     1, CONTROLS(ECHOES)},
    {"CFxModuleGrainShifter", "GuiFxGrains.png", "GRAIN SHIFTER", PRESET_KIND_GRAINSHIFTER, PARAM_FX_GRAINSHIFTER,
     6, {0, 0}, 0, CONTROLS(GRAINSHIFTER)},
    {"CFxModuleChorus", "GuiFxChorus.png", "CHORUS", PRESET_KIND_CHORUS, PARAM_FX_CHORUS, 6, {0, 0}, 0,
     CONTROLS(CHORUS)},
    {"CFxModuleFlanger", "GuiFxFlanger.png", "FLANGER", PRESET_KIND_FLANGER, PARAM_FX_FLANGER, 7, {0, 0}, 0,
     CONTROLS(FLANGER)},
    {"CFxModulePhaser", "GuiFxPhaser.png", "PHASER", PRESET_KIND_PHASER, PARAM_FX_PHASER, 7, {0, 0}, 0,
     CONTROLS(PHASER)},
    {"CFxModuleDistortion", "GuiFxDistortion.png", "DISTORTION", PRESET_KIND_DISTORTION, PARAM_FX_DISTORTION, 6,
     {PARAM_DIST_CURVE, 0}, 1, CONTROLS(DISTORTION)},
    {"CFxModuleTremolo", "GuiFxTremolo.png", "TREMOLO", PRESET_KIND_TREMOLO, PARAM_FX_TREMOLO, 5,
     {PARAM_TREMOLO_SYNC, 0}, 1, CONTROLS(TREMOLO)},
    {"CFxModuleEq", "GuiFxEq.png", "EQUALIZER", PRESET_KIND_EQ, PARAM_FX_EQ, 12, {0, 0}, 0, CONTROLS(EQ)},
    {"CFxModuleNone", "GuiFxNone.png", "", 0, 0, 0, {0, 0}, 0, nullptr, 0},
};

#undef CONTROLS

// Every panel edits exactly its module preset's words: each parameter of
// the run and each integer setting has one control, and no control edits
// anything else. A wrong tag in a table fails the build.
constexpr unsigned int CountControls(const FX_PANEL_DESC& d, long tag, bool list) {
  // Counts controls with this tag and list flag. A parameter must be a non-list control and a
  // setting must be a list, so a tag of the wrong kind counts as missing.
  unsigned int n = 0;
  for (unsigned int i = 0; i < d.controlCount; ++i) {
    if (d.controls[i].tag == tag && (d.controls[i].kind == FX_CONTROL_LIST) == list) ++n;
  }
  return n;
}

// For Delay: 11 controls must equal 9 + 2, each of firstId, firstId + 2, … firstId + 16 must
// appear once as a non-list control, and each sync id once as a list.
constexpr bool TableMatchesBlock(const FX_PANEL_DESC& d) {
  if (d.controlCount != d.paramCount + d.settingCount) return false;
  for (unsigned int k = 0; k < d.paramCount; ++k) {
    if (CountControls(d, static_cast<long>(d.firstId + 2 * k), false) != 1) return false;
  }
  for (unsigned int k = 0; k < d.settingCount; ++k) {
    if (CountControls(d, static_cast<long>(d.settings[k]), true) != 1) return false;
  }
  return true;
}

// The empty entry passes trivially, with zero controls for zero parameters and settings.
constexpr bool AllTablesMatch() {
  for (const FX_PANEL_DESC& d : PANELS) {
    if (!TableMatchesBlock(d)) return false;
  }
  return true;
}
static_assert(AllTablesMatch(), "an effect panel's controls differ from its module-preset block");

// These positions index PANELS and must follow its row order, with TYPE_NONE naming the trailing
// empty entry.
enum : unsigned int {
  TYPE_REVERB,
  TYPE_DELAY,
  TYPE_ECHOES,
  TYPE_GRAINSHIFTER,
  TYPE_CHORUS,
  TYPE_FLANGER,
  TYPE_PHASER,
  TYPE_DISTORTION,
  TYPE_TREMOLO,
  TYPE_EQ,
  TYPE_NONE,
};

}  // namespace

// Any type at or beyond FX_TYPE_COUNT gets the empty panel's descriptor, so callers never index
// past the table.
const FX_PANEL_DESC& FxPanelDesc(unsigned int type) { return PANELS[type < FX_TYPE_COUNT ? type : TYPE_NONE]; }

// Defines a subclass constructor that hands the class's PANELS row to CFxModule along with the
// handlers, size and frame.
#define FX_MODULE_CONSTRUCTOR(NAME, TYPE)                                                                      \
  NAME::NAME(ICommandHandler* commands, IControlHandler* handler, const CRect& size, CFrame* frame)            \
      : CFxModule(PANELS[TYPE], commands, handler, size, frame) {}

// The panel shown for an Off slot, with no controls and no preset kind.
FX_MODULE_CONSTRUCTOR(CFxModuleNone, TYPE_NONE)
FX_MODULE_CONSTRUCTOR(CFxModuleReverb, TYPE_REVERB)
FX_MODULE_CONSTRUCTOR(CFxModuleDelay, TYPE_DELAY)
FX_MODULE_CONSTRUCTOR(CFxModuleEchoes, TYPE_ECHOES)
FX_MODULE_CONSTRUCTOR(CFxModuleGrainShifter, TYPE_GRAINSHIFTER)
FX_MODULE_CONSTRUCTOR(CFxModuleChorus, TYPE_CHORUS)
FX_MODULE_CONSTRUCTOR(CFxModuleFlanger, TYPE_FLANGER)
FX_MODULE_CONSTRUCTOR(CFxModulePhaser, TYPE_PHASER)
FX_MODULE_CONSTRUCTOR(CFxModuleDistortion, TYPE_DISTORTION)
FX_MODULE_CONSTRUCTOR(CFxModuleTremolo, TYPE_TREMOLO)
FX_MODULE_CONSTRUCTOR(CFxModuleEq, TYPE_EQ)

#undef FX_MODULE_CONSTRUCTOR
