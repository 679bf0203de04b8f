#include "viewer/windows/cache_window.h"

#include "viewer/core/clipboard.h"
#include "viewer/core/viewer.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {

namespace {

constexpr int kInnerWidth = 8925;
constexpr int kInnerHeight = 5040;
constexpr int kColumnLeft[4] = {1470, 3435, 5220, 7005};
constexpr int kColumnWidth[4] = {1950, 1770, 1770, 1770};

struct FrameLayout {
    int index;
    const char* title;
    int left, top, width, height;
};

constexpr FrameLayout kFrames[] = {
    {kFrameL1Cache, "Extended L1 Cache Info", 30, 630, 8865, 2175},
    {kFrameL2Cache, "Extended L2 Cache Info", 30, 2850, 8865, 2160},
};

constexpr int L1 = kFrameL1Cache;
constexpr int L2 = kFrameL2Cache;

// The grid; a second-level row's cells run right to left through the value array.
constexpr CacheGridRow kGrid[] = {
    {L1, 0, "Instruction Cache:", 0, {0, 1, 2, 3}, 0},
    {L1, 1, "Instruction TLB:", 1, {4, 5, 6, -1}, 1},
    {L1, 2, nullptr, -1, {7, 8, 9, -1}, 2},
    {L1, 3, "Data Cache:", 3, {10, 11, 12, 13}, 3},
    {L1, 4, "Data TLB:", 4, {14, 15, 16, -1}, 4},
    {L1, 5, nullptr, -1, {17, 18, 19, -1}, 5},
    {L2, 6, "Cache:", 11, {39, 38, 37, 36}, 0},
    {L2, 7, "Instruction TLB:", 10, {35, 34, 33, -1}, 1},
    {L2, 8, nullptr, -1, {32, 31, 30, -1}, 2},
    {L2, 9, "Data TLB:", 7, {25, 24, 23, -1}, 3},
    {L2, 10, nullptr, -1, {22, 21, 20, -1}, 4},
    {L2, 56, "L2 Cache Ratio:", 2, {26, -1, -1, -1}, 5},
};

// Rows by Tag.
enum GridTag {
    kCodeCacheRow = 0,
    kCodeTlbRow = 1,
    kCodeTlb2Row = 2,
    kDataCacheRow = 3,
    kDataTlbRow = 4,
    kDataTlb2Row = 5,
    kL2CacheRow = 6,
    kL2CodeTlbRow = 7,
    kL2CodeTlb2Row = 8,
    kL2DataTlbRow = 9,
    kL2DataTlb2Row = 10,
    kRatioRow = 56,
};

const CacheGridRow& Row(int tag) {
    for (const CacheGridRow& row : kGrid) {
        if (row.tag == tag) return row;
    }
    return kGrid[0];  // every caller names a row of the grid
}

// A size text beginning with "0" means that the cache is absent.
bool Absent(const std::string& size) {
    return !size.empty() && size.front() == '0';
}

std::string Blank(const std::string& text) {
    return " " + CleanText(text);
}

}  // namespace

CacheWindow::CacheWindow(Viewer& viewer)
    : DetailWindow(QStringLiteral("Extended Processor Cache Information"), kInnerWidth,
                   kInnerHeight),
      viewer_(viewer) {
    toolbar_ = new DetailToolbar(kInnerWidth, this);
    connect(toolbar_, &DetailToolbar::buttonClicked, this, &CacheWindow::OnButton);

    for (const FrameLayout& layout : kFrames) {
        auto* frame = new FrameBox(QString::fromLatin1(layout.title), layout.index, this);
        frame->setGeometry(Px(layout.left), Px(layout.top), Px(layout.width), Px(layout.height));
        frames.set(layout.index, frame);
        connect(frame, &FrameBox::doubleClicked, this, &CacheWindow::OnFrameDoubleClicked);
    }

    auto copyRow = [this](TagLabel* clicked) { CopyByTag(*this, clicked->tag); };
    const bool ntFamily = viewer.ntFamily();
    for (const CacheGridRow& row : kGrid) {
        FrameBox* frame = frames.at(row.frame);
        const int top = kDetailFirstRow + row.row * kDetailRowStep;
        const QString tag = QString::number(row.tag);
        for (int column = 0; column < 4; ++column) {
            const int index = row.cells[column];
            if (index < 0) continue;
            auto* sunken = new LabelFrame(ntFamily, frame);
            sunken->setGeometry(Px(kColumnLeft[column]), Px(top - kDetailValueFrameAbove),
                                Px(kColumnWidth[column]), Px(kDetailValueFrameHeight));
            auto* cell = new TagLabel(QString(), tag, frame);
            cell->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->setGeometry(Px(kColumnLeft[column]), Px(top), Px(kColumnWidth[column]),
                              Px(kDetailLabelHeight));
            values.set(index, cell);
            connect(cell, &TagLabel::doubleClicked, this, copyRow);
        }
        if (row.caption == nullptr) continue;
        auto* caption = new TagLabel(QString::fromLatin1(row.caption), tag, frame);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int width = DetailCaptionWidth(*caption);
        caption->setGeometry(Px(kColumnLeft[0] - kDetailCaptionGap) - width, Px(top), width,
                             Px(kDetailLabelHeight));
        captions.set(row.captionIndex, caption);
        connect(caption, &TagLabel::doubleClicked, this, copyRow);
    }
}

void CacheWindow::SetCodeCaptions(const QString& cacheCaption, const QString& tlbCaption) {
    if (TagLabel* caption = captions.at(Row(kCodeCacheRow).captionIndex)) {
        SetRightAlignedText(*caption, cacheCaption);
    }
    if (TagLabel* caption = captions.at(Row(kCodeTlbRow).captionIndex)) {
        SetRightAlignedText(*caption, tlbCaption);
    }
}

void CacheWindow::SetCell(int index, const std::string& text) {
    if (TagLabel* cell = values.at(index))
        cell->setText(QString::fromLatin1(text.data(), text.size()));
}

void CacheWindow::Disable(int captionIndex) {
    if (TagLabel* caption = captions.at(captionIndex)) caption->setEnabled(false);
}

void CacheWindow::WriteCacheRow(int tag, const std::string& size, const std::string& assoc,
                                int16_t lineSize, int16_t linesPerTag) {
    const CacheGridRow& row = Row(tag);
    SetCell(row.cells[0], Blank(size));
    SetCell(row.cells[1], Blank(assoc));
    if (lineSize > 0) SetCell(row.cells[2], " " + std::to_string(lineSize) + " byte line size");
    if (linesPerTag > 0) SetCell(row.cells[3], " Lines per tag: " + std::to_string(linesPerTag));
}

void CacheWindow::WriteTlbRow(int tag, const CacheEntryInfo& entry) {
    const CacheGridRow& row = Row(tag);
    SetCell(row.cells[0], Blank(entry.Text));
    SetCell(row.cells[1], Blank(entry.Assoc));
    SetCell(row.cells[2], " " + std::to_string(entry.Count) + " entries");
}

void CacheWindow::WriteTlbPair(int upperTag, int lowerTag, CacheEntryInfo& first,
                               CacheEntryInfo& second) {
    if (first.Text.empty() && second.Text.empty()) {
        Disable(Row(upperTag).captionIndex);
        return;
    }
    if (first.Text.empty()) {
        first.Text = second.Text;
        first.Assoc = second.Assoc;
        first.Count = second.Count;
        second.Text.clear();
    }
    if (!first.Text.empty()) WriteTlbRow(upperTag, first);
    if (!second.Text.empty()) WriteTlbRow(lowerTag, second);
}

void CacheWindow::Fill(ViewerState& state) {
    CacheInfo& l1 = state.L1Cache;
    CacheInfo& l2 = state.L2Cache;

    if (l1.CodeSize.find("uOps") != std::string::npos) {
        SetCodeCaptions(QStringLiteral("Trace Cache:"), QStringLiteral("Trace TLB:"));
    } else {
        SetCodeCaptions(QStringLiteral("Instruction Cache:"), QStringLiteral("Instruction TLB:"));
    }

    if (!Absent(l1.CodeSize)) {
        WriteCacheRow(kCodeCacheRow, l1.CodeSize, l1.Entries[0].Assoc, l1.CodeLineSize,
                      l1.CodeLinesPerTag);
        WriteTlbPair(kCodeTlbRow, kCodeTlb2Row, l1.Entries[1], l1.Entries[2]);
    } else {
        Disable(Row(kCodeCacheRow).captionIndex);
        Disable(Row(kCodeTlbRow).captionIndex);
    }

    if (!Absent(l1.DataSize)) {
        WriteCacheRow(kDataCacheRow, l1.DataSize, l1.Entries[3].Assoc, l1.DataLineSize,
                      l1.DataLinesPerTag);
        WriteTlbPair(kDataTlbRow, kDataTlb2Row, l1.Entries[4], l1.Entries[5]);
    } else {
        Disable(Row(kDataCacheRow).captionIndex);
        Disable(Row(kDataTlbRow).captionIndex);
    }

    if (l1.DataSize.empty() && l1.CodeSize.empty()) {
        if (FrameBox* frame = frames.at(kFrameL1Cache)) frame->setEnabled(false);
    }

    if (!Absent(l2.DataSize)) {
        WriteCacheRow(kL2CacheRow, l2.DataSize, l2.Entries[3].Assoc, l2.DataLineSize,
                      l2.DataLinesPerTag);
        WriteTlbPair(kL2CodeTlbRow, kL2CodeTlb2Row, l2.Entries[1], l2.Entries[2]);
        WriteTlbPair(kL2DataTlbRow, kL2DataTlb2Row, l2.Entries[4], l2.Entries[5]);
        SetCell(Row(kRatioRow).cells[0], Blank(l2.Ratio));
    } else {
        for (int tag : {kL2CacheRow, kL2CodeTlbRow, kL2DataTlbRow, kRatioRow}) {
            Disable(Row(tag).captionIndex);
        }
        if (FrameBox* frame = frames.at(kFrameL2Cache)) frame->setEnabled(false);
        if (TagLabel* ratio = values.at(Row(kRatioRow).cells[0])) {
            ratio->setEnabled(false);
            ratio->setText(QStringLiteral("N/A"));
        }
    }
}

QString CacheWindow::Cell(int index) const {
    const TagLabel* cell = values.at(index);
    return cell != nullptr ? cell->text() : QString();
}

QString CacheWindow::CacheLine(int tag) const {
    const CacheGridRow& row = Row(tag);
    const TagLabel* caption = captions.at(row.captionIndex);
    QString line = caption != nullptr ? caption->text() : QString();
    for (int column = 0; column < 4; ++column) {
        if (column > 0) line += QLatin1Char(' ');
        line += Cell(row.cells[column]);
    }
    return line + QString::fromLatin1(kCrLf);
}

QString CacheWindow::TlbLines(int upperTag, int lowerTag) const {
    const CacheGridRow& upper = Row(upperTag);
    const CacheGridRow& lower = Row(lowerTag);
    const TagLabel* caption = captions.at(upper.captionIndex);
    const QString captionText = caption != nullptr ? caption->text() : QString();
    auto cells = [this](const CacheGridRow& row) {
        return Cell(row.cells[0]) + QLatin1Char(' ') + Cell(row.cells[1]) + QLatin1Char(' ') +
               Cell(row.cells[2]) + QString::fromLatin1(kCrLf);
    };
    QString text;
    if (!Cell(upper.cells[0]).isEmpty()) text += captionText + cells(upper);
    // The second TLB lines up under the first.
    if (!Cell(lower.cells[0]).isEmpty()) {
        text += QString(captionText.size(), QLatin1Char(' ')) + cells(lower);
    }
    return text;
}

QString CacheWindow::CacheText(bool withL1, bool withL2) const {
    const QString crlf = QString::fromLatin1(kCrLf);
    auto enabled = [this](int tag) { return OwnEnabled(captions.at(Row(tag).captionIndex)); };
    QString text;
    if (withL1 && OwnEnabled(frames.at(kFrameL1Cache))) {
        text += QStringLiteral("L1 Cache Information: ") + crlf;
        if (!Cell(Row(kCodeCacheRow).cells[0]).isEmpty()) text += CacheLine(kCodeCacheRow);
        if (enabled(kCodeTlbRow)) text += TlbLines(kCodeTlbRow, kCodeTlb2Row);
        if (!Cell(Row(kDataCacheRow).cells[0]).isEmpty()) text += CacheLine(kDataCacheRow);
        if (enabled(kDataTlbRow)) text += TlbLines(kDataTlbRow, kDataTlb2Row);
    }
    if (withL2 && OwnEnabled(frames.at(kFrameL2Cache))) {
        text += crlf + QStringLiteral("L2 Cache Information: ") + crlf;
        if (!Cell(Row(kL2CacheRow).cells[0]).isEmpty()) text += CacheLine(kL2CacheRow);
        if (enabled(kL2CodeTlbRow)) text += TlbLines(kL2CodeTlbRow, kL2CodeTlb2Row);
        if (enabled(kL2DataTlbRow)) text += TlbLines(kL2DataTlbRow, kL2DataTlb2Row);
        const TagLabel* ratioCaption = captions.at(Row(kRatioRow).captionIndex);
        text += (ratioCaption != nullptr ? ratioCaption->text() : QString()) +
                Cell(Row(kRatioRow).cells[0]) + crlf;
    }
    return text;
}

void CacheWindow::CopyCache(bool withL1, bool withL2) {
    const QString text = CacheText(withL1, withL2);
    if (!text.isEmpty()) PutClipboardText(text);
}

void CacheWindow::OnFrameDoubleClicked(int index) {
    if (index == kFrameL1Cache) CopyCache(true, false);
    if (index == kFrameL2Cache) CopyCache(false, true);
}

void CacheWindow::OnButton(int index) {
    RunDetailButton(index, *this, viewer_, [this] { CopyCache(true, true); });
}

std::unique_ptr<DetailWindow> CreateCacheWindow(Viewer& viewer) {
    return std::make_unique<CacheWindow>(viewer);
}

}  // namespace torvek::viewer
