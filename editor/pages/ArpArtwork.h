#pragma once
// Registers the arpeggiator and trance-gate page's artwork (drawn by code)
// under the resource names its bitmaps load; nothing when they exist.
void RegisterArpArtwork();

// The trance gate's two rows of step buttons, one above the other: the left
// (or only) row's top and the right row's, each row this tall. The rows
// meet without overlapping, so a click takes the step it lands on.
const int GATE_ROW_TOP[2] = {50, 68};
const int GATE_ROW_HEIGHT = 18;
