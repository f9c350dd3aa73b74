#pragma once
// Parameter changes with notification, and the listeners hosts and tests
// register to hear about them. Notifications are delivered synchronously on
// the thread that sends them.
//
// Two kinds of listener:
// - parameter listeners (AUListener...) hear AUParameterSet and
//   AUParameterListenerNotify for the parameters they added, with the value;
// - event listeners (AUEventListener...) hear AUEventListenerNotify for the
//   event types and parameters (or properties) they added: value changes and
//   the begin and end of a change gesture.
// So a change announced once through each call reaches each listener once.
//
// Waits. A dispose or a removal made outside any listener's or time
// callback's procedure waits for the notifications it concerns, as below.
// Made from inside such a procedure (a listener disposing of another, a
// unit's time callback removing a parameter), it waits likewise except for
// a notification whose thread is itself waiting in a dispose, a removal or
// a set of a unit's host callbacks: two such calls would otherwise wait for
// each other for good. That notification's procedure may still be running
// when the call returns, so what it reaches must stay valid until it is
// over (platform/au/HostProcedures.h states the rule). No call here waits
// for a procedure of its own thread. A notification is over however its
// procedure ends: a return, an exception (which leaves the sending call),
// or a cancelled thread.

#include "platform/au/AUComponent.h"

struct OpaqueAUListener;
typedef OpaqueAUListener* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

typedef void (*AUParameterListenerProc)(void* inRefCon, void* inObject,
                                        const AudioUnitParameter* inParameter,
                                        AudioUnitParameterValue inValue);
typedef void (*AUEventListenerProc)(void* inCallbackRefCon, void* inObject,
                                    const AudioUnitEvent* inEvent, UInt64 inEventHostTime,
                                    AudioUnitParameterValue inParameterValue);

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon,
                          AUParameterListenerRef* outListener);
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon,
                               AUEventListenerRef* outListener);
// Removes every registration of the listener and frees it. No notification
// reaches the listener once this has begun, and it returns only when the
// listener's procedure runs on no other thread (but for the ones a call
// from inside a procedure leaves, above), so the caller may then free
// whatever the procedure reaches. It may be called from the listener's own
// procedure, which it does not wait for (what that procedure does after the
// call is its own affair). It waits for this listener's notifications only,
// never for those of a disposed listener whose address a new one took.
OSStatus AUListenerDispose(AUParameterListenerRef listener);

// object is handed back to the listener's procedure with each notification.
// A removal waits as a dispose does, for notifications of that registration
// (listener, object and parameter or event), so the caller may free the
// object once it returns.
OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter);
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event);

// Sets the parameter on its unit (AudioUnitSetParameter) and, when that
// succeeds, notifies the parameter listeners with the new value. The sending
// listener (with the sending object, or any object when that is null) is left out.
OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffsetInFrames);
// Notifies the parameter listeners with the parameter's current value.
OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
// Notifies the event listeners registered for the event's type and target.
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event);
