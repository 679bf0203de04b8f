// The FID/VID control window: reads the multiplier and voltage codes of an AMD K7 or K8 with
// frequency control and changes them. The row texts, the list entries and the codes an entry
// stands for are pure functions over the FID/VID record and the tables.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "torvek.h"
#include "viewer/core/fidvid_tables.h"
#include "viewer/windows/detail_window.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {

inline constexpr int kFamilyK7 = 6;
inline constexpr int kFamilyK8 = 15;

// The six read-only rows: current, maximum and start-up multiplier, then the three voltages.
// Nothing for a family other than K7 and K8 (the rows stay as they are).
std::optional<std::array<std::string, 6>> FidVidRows(int family, const FidVidRecord& record,
                                                     const FidVidTables& t, float busClock);

// A list's entries and the entry selected (-1: none).
struct FidVidList {
    std::vector<std::string> entries;
    int selected = -1;
};
FidVidList MultiplierList(int family, const FidVidRecord& record, const FidVidTables& t);
FidVidList VoltageList(int family, const FidVidRecord& record, const FidVidTables& t);

// The code a list entry stands for; nothing when the entry stands for no code the processor
// may be given.
std::optional<int32_t> FidCodeOf(int family, const FidVidRecord& record, const FidVidTables& t,
                                 int index, const std::string& entry);
std::optional<int32_t> VidCodeOf(int family, const FidVidRecord& record, const FidVidTables& t,
                                 int index, const std::string& entry);

class FidVidWindow : public DetailWindow {
    Q_OBJECT
  public:
    explicit FidVidWindow(Viewer& viewer);

    // Reads the codes and writes the rows and the lists (on opening, "Refresh" and each "Set!").
    void Load();
    // The "Set!" buttons of the two frames.
    void SetMultiplier();
    void SetVoltage();
    // F5 presses "Refresh".
    bool RunCommand(WindowCommand command) override;

    FrameBox* fidFrame = nullptr;
    FrameBox* vidFrame = nullptr;
    QComboBox* multiplierList = nullptr;
    QComboBox* voltageList = nullptr;
    QPushButton* setFidButton = nullptr;
    QPushButton* setVidButton = nullptr;
    QPushButton* refreshButton = nullptr;

  private:
    // After a change: reads the codes again until the field shows the code asked for (bounded).
    void AwaitCode(int32_t FidVidRecord::*field, int32_t code);
    void BuildFrame(FrameBox* frame, int firstRow, const char* const captions[3],
                    const char* listCaption, QComboBox*& list, QPushButton*& set);

    Viewer& viewer_;
};

}  // namespace torvek::viewer
