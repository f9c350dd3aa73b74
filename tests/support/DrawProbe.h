#pragma once
// A view that draws nothing and counts how often it is drawn. Laid over a
// control (added after it, in the same place), it counts how many times
// the control's area was redrawn.

#include "platform/vstgui/View.h"

class CDrawProbe : public CView {
 public:
  using CView::CView;
  void draw(CDrawContext*) override {
    ++draws;
    setDirty(false);
  }
  int draws = 0;
};
