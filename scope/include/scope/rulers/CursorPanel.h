// CWndOsc_Cursor: the strip of the scope pane that shows the two time cursors as numbers: a
// spinner per cursor (its value is a step of the 1000-step time map), the time difference between
// them, and for channels A and B the values at both cursors and their difference. The spinners
// and the time ruler's cursor thumbs move the same two records and follow each other through the
// pane's notifications. GUI thread only.
#pragma once

#include <scope/ScopeNotify.h>

#include <ui/RepeatCtrl.h>
#include <ui/XPWndBaseColor.h>

#include <core/TraceStyle.h>

#include <platform/afxwin.h>

#include <string>
#include <vector>

class CWndOsc_Cursor : public CXPWndBaseColor,
                       public CRepeatCtrl::IScrollClbck,
                       public CRepeatCtrl::IDrawClbck,
                       public scope::IScopeNotifyTarget {
 public:
  static constexpr notify::Sender kSenderId = notify::kFromCursorPanel;
  enum : UINT { ID_LEFT = 0, ID_RIGHT = 1 };

  CWndOsc_Cursor();
  ~CWndOsc_Cursor() override;

  // The panel font and the two spinners.
  BOOL CreateChildren() override;
  // A new client size: the font by the height and the spinners at both ends.
  void RecalcLayout() override;
  void PaintContent(CDC* dc) override;

  // A spinner changed: the cursor's time follows, unless it would pass the other cursor.
  void OnValueChanged(NumericOptionRecord* record, CRepeatCtrl* control) override;
  // The face of a spinner: the cursor's time in its colour, right-aligned clear of the arrows.
  void Draw(CDC* dc, RECT* client, NumericOptionRecord* record, CRepeatCtrl* control) override;

  void OnSystemNotify(notify::Sender sender, notify::Code code, int param) override;

  // The engine segment 1..N the cursor's time lies in; 0 for none or without segments.
  int GetSegment(const CursorRecord& record) const;
  // The step of the 1000-step time map a time lies in, and the time of a step.
  static double StepOf(double time);
  static double TimeOf(double step);

  CFont m_Font;
  // The font the read-outs were last written in: the panel font's height, or less where a read-out
  // would not fit its part of the panel otherwise (kMinReadoutHeight at least).
  CFont m_ReadoutFont;
  static constexpr int kMinReadoutHeight = 6;
  CRepeatCtrl m_Left;
  CRepeatCtrl m_Right;
  CPen m_penChannel[2];  // scheme 4 and 5
  CPen m_penTitle;       // scheme 7
  CPen m_penFrame;       // scheme 17
  CBrush m_brFace;       // scheme 16
  CRect m_rcStored;      // the client rectangle the layout was made for

 private:
  CursorRecord& LeftCursor() const;
  CursorRecord& RightCursor() const;
  void MakeGdiObjects();
  void RepaintAll();
  // A new record: the read-outs and the spinners repaint when their texts, colours or places
  // changed since a record last painted them.
  void RepaintChanged();
  // What the read-outs show, written down: the same picture, the same pixels.
  std::string ReadoutPicture() const;
  // What the spinners' faces show, written down the same way.
  std::string SpinnersPicture();
  // The cursor's time as its spinner shows it.
  CString CursorValueText(const CursorRecord& cursor) const;
  void Notify(notify::Code code, const CursorRecord& record);
  // The difference text of the two cursors.
  CString TimeDifferenceText() const;
  // One channel's difference between the cursors ("Cannot eval" when it cannot be taken, "---"
  // when a cursor's point holds no sample yet); FALSE when the channel shows nothing.
  BOOL ChannelDifferenceText(int channel, CString& text) const;
  // One channel's value at a cursor's step ("---" when its point holds no sample yet); FALSE when
  // it shows none (the step lies outside the trace).
  BOOL ChannelValueText(int channel, const CursorRecord& cursor, CString& text) const;
  // One read-out: a triangle sign in the pen (the box's lines), a label and 10 pixels, then the
  // value, from the left of the part of the panel it must stay inside.
  struct Readout {
    RECT part{0, 0, 0, 0};
    UINT vertical = DT_BOTTOM;
    const CPen* pen = nullptr;
    CString label;
    COLORREF labelColour = 0;
    CString value;
    COLORREF valueColour = 0;
  };
  // The read-outs as they are placed with the font the DC holds.
  std::vector<Readout> Readouts(CDC* dc) const;
  static int NeededWidth(CDC* dc, const Readout& r, int lineHeight);
  // m_ReadoutFont: the panel font, or a smaller one with which every read-out fits its part.
  void FitReadoutFont(CDC* dc);
  void PaintReadout(CDC* dc, const Readout& r, int lineHeight);

  // The read-outs' picture at the last paint (empty: none since the panel was last hidden).
  std::string m_painted;
  // The spinners' faces a record last painted (empty: none since the panel was last hidden).
  std::string m_spinnersPainted;
  int m_nReadoutHeight = 0;
};
