#pragma once
// The component entry of the instrument's Audio Unit.
//
// A host reaches the unit only through CAUSynthEntry, in three steps:
//
//   1. Register the entry once per process, with the description below:
//        AudioComponent c = CAUSynthRegister();
//      (the same as AudioComponentRegister(&desc, AUSYNTH_COMPONENT_NAME,
//      AUSYNTH_COMPONENT_VERSION, CAUSynthEntry) with desc = type 'aumu',
//      subtype 'MrVn', manufacturer 'TRVL'; registering again answers the
//      same component).
//   2. Create instances: AudioComponentInstanceNew(c, &unit). The open call
//      constructs a CAUSynth, which creates and opens the VST instrument
//      (block size 1024, 44100 Hz). It fails only when memory runs out.
//   3. Drive the instance with the AudioUnit... calls: set the stream format
//      (32-bit float, packed, non-interleaved, one or two channels, a sample
//      rate from 8,000 Hz to 10,000,000 Hz: CVstSynth::MIN_SAMPLE_RATE and
//      MAX_SAMPLE_RATE) and the maximum frames per slice (1..32768),
//      AudioUnitInitialize, MusicDeviceMIDIEvent for MIDI, AudioUnitRender
//      with a two-buffer list for audio, parameters 0..332 (values 0..1) in
//      the global scope, and kAudioUnitProperty_ClassInfo to save or restore
//      the state. Dispose of the instance with AudioComponentInstanceDispose.
//
// Refusals. A sample type or sample rate outside the above (through the
// stream format or the sample-rate property) answers
// kAudioUnitErr_FormatNotSupported, more than two channels
// kAudioUnitErr_InvalidScope, and the format stays as it was. The
// unit has parameters only in the global scope: a parameter id from 333
// there answers kAudioUnitErr_InvalidParameter, any id in the output scope
// too, and the input and group scopes, which have no elements, answer
// kAudioUnitErr_InvalidElement; none of these is stored or saved. A saved
// state that is not of this unit, or whose chunk the instrument refuses (cut
// short or of another size no writer gave it, an oscillator block running
// past its end), answers kAudioUnitErr_InvalidPropertyValue, and the sound
// stays as it was.
//
// The entry itself takes every call as a ComponentParameters record and the
// instance's storage (null before the open call), as AudioComponentEntryProc
// gives them, and answers the call's result code.
//
// Threads. Every instance is independent: different instances may be used
// from different threads at once without restriction. On one instance:
//
//   - AudioUnitRender runs on the host's render thread, one render at a
//     time. MusicDeviceMIDIEvent may come from any thread, usually the
//     render thread.
//   - AudioUnitGetParameter, AudioUnitSetParameter and the property calls,
//     the saved state (kAudioUnitProperty_ClassInfo, get and set) and the
//     private preset-file property included, may come from any other
//     thread, several at once and while a render runs. Parameter reads take
//     no lock. Every change of the sound (a state restore, the preset-file
//     property, a preset, sample or wavetable loaded in the editor) is one
//     step: it is read, decoded and built on the calling thread (samples,
//     effects, wavetable levels, voice objects and filter memory with the
//     pages its first chord writes) without the engine lock, then put in
//     place whole (preset, samples, author, name and path, MIDI map) in one
//     short hold of it. Changes run one at a time, so two at once end as
//     one of them, whole. A save (the state or the preset image) takes the
//     whole sound in one short hold of the engine lock, the samples shared
//     rather than copied, and writes it after: a save never mixes two
//     sounds, and saves at once are each whole. A render waits only for
//     those short holds (a copy of the preset image, swaps of pointers),
//     never for a file, a decoding, a build or the writing of a save; the
//     memory a change replaced is freed on a changing thread or on the
//     instance's own thread (soon after the block that swapped it out),
//     never by the render. While a change is built the unit holds the
//     memory of both sounds. The host's callbacks
//     (kAudioUnitProperty_HostCallbacks)
//     may be set or cleared while a render runs: each time query of the
//     render calls a procedure of one whole record the host set, with that
//     record's user data, and none once they are cleared. Setting or
//     clearing them waits until no time query still runs a procedure of the
//     record it replaces (the render itself takes no lock for this), so the
//     host may free that record's user data as soon as the call returns.
//     A procedure may set, clear or read the callbacks itself; such a set
//     does not wait for the query it is called from.
//   - A setting that rebuilds memory (the oversampling, the voice limit,
//     unison, a filter or bus mode, from a parameter set, the editor or a
//     module preset) is such a change too: built on the calling thread
//     before the engine lock, swapped in at a block start. One that arrives
//     on the render thread (a MIDI controller the MIDI map binds to it) is
//     handed to a thread of the instance's own, which builds it while the
//     sound plays on with the old value; quick moves coalesce to the latest
//     value. The render thread allocates, frees and maps in nothing for it.
//   - No combination of these waits hangs. A set or clear of the callbacks,
//     or a listener's dispose or removal (platform/au/AudioToolbox.h), made
//     from inside a time callback or a listener's procedure (of this unit
//     or another) waits as above, except for a procedure whose thread is
//     itself waiting in such a call: two units whose time callbacks set
//     each other's callbacks, a time callback disposing of a listener whose
//     procedure sets the callbacks, two listeners disposing of each other,
//     two time callbacks on two threads setting the same callbacks, all
//     return. The procedure left may still be running when the call
//     returns: the host frees what it reaches once it is over. Made from
//     outside every procedure, these calls wait in full and keep the
//     promises above. A procedure that throws, or whose thread is
//     cancelled, counts as over as it leaves.
//   - Format, sample rate and maximum-frames changes, AudioUnitInitialize,
//     AudioUnitUninitialize and AudioUnitReset are set-up calls: make them
//     while no render runs. Apart from renders they may overlap any call,
//     from any thread: parameter sets and reads, state saves and restores,
//     the preset-file property, MIDI, format and maximum-frames reads, and
//     other set-up calls. The unit runs its set-up calls one at a time,
//     and their engine work under the engine lock: a set-up call waits for
//     the engine lock's hold of a state restore, preset load, save or
//     parameter set in progress, and they wait for it (a change built for
//     the sample rate that a set-up call then replaced is built again for
//     the new one, under the lock). A format or maximum-frames read waits for a set-up call
//     in progress and gives the values from before it or after it, never a
//     mix.
//   - The editor view (kAudioUnitProperty_CocoaUI: the view factory, the
//     view and its timer, and the private editor-page property) belongs to
//     the host's user-interface thread: make the view, tick it and release
//     it there. The host owns the view and the unit never frees it.
//   - AudioComponentInstanceDispose may run on any thread once no other
//     call on that instance is in progress, also while the host still
//     holds the instance's editor view or is releasing it on the
//     user-interface thread: whichever goes first closes the editor, and
//     the view left behind does nothing from then on.
//
// Unloading. Dispose of every instance and release every view before the
// bundle is closed (dlclose); AudioComponentUnregister the component first,
// or leave it to the bundle, which removes its entry's registrations as it
// is unloaded. What the bundle allocated (its editor's drawn images
// included, and the fonts its text put in the drawing libraries' caches
// when those libraries leave the process with it) is released with it, so
// a host may load and unload it any number of times.

#include "host/au/AUSynth.h"
#include "platform/au/AUComponent.h"

// Name the component registers with.
extern const char* const AUSYNTH_COMPONENT_NAME;

// The one symbol the instrument's bundle exports.
extern "C" __attribute__((visibility("default"))) OSStatus CAUSynthEntry(ComponentParameters* params,
                                                                        void* storage);

// Registers CAUSynthEntry under the unit's description and version; answers
// the component (null only when registration fails).
AudioComponent CAUSynthRegister();

// The description the unit registers with.
AudioComponentDescription CAUSynthDescription();
