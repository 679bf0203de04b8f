#include "viewer/core/viewer.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <utility>

#include "viewer/core/clipboard.h"
#include "viewer/windows/save_html_window.h"

namespace torvek::viewer {

namespace {

constexpr const char* kRefusal = "TORVEK does not support this particular CPU";

// Each step of the refresh and the exit routine stands on its own: a failing step is skipped.
template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

// A key of a window: works while the window is active.
template <typename Run>
void AddKey(QWidget& window, QKeyCombination key, Run run) {
    auto* shortcut = new QShortcut(QKeySequence(key), &window);  // a child of the window
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(run));
}

constexpr QKeyCombination kExitKey = Qt::CTRL | Qt::Key_Q;

bool IsNtFamily(platform::Platform& platform) {
    const auto version = platform.version();
    return version && version->platformId == 2;
}

}  // namespace

Viewer::Viewer(std::unique_ptr<ProbeApi> probe, std::unique_ptr<platform::Platform> platform,
               MessageBoxes& boxes, FileDialogs& dialogs, ViewerOptions options)
    : probe_(std::move(probe)),
      platform_(std::move(platform)),
      boxes_(boxes),
      dialogs_(dialogs),
      options_(std::move(options)) {
    if (!options_.commandLine) {
        options_.commandLine = [] { return CommandLineText(QCoreApplication::arguments()); };
    }
    if (!options_.terminate) options_.terminate = [] { QCoreApplication::exit(0); };
    ntFamily_ = IsNtFamily(*platform_);

    main_ = std::make_unique<MainWindow>(ntFamily_);
    flags_ = CreateFlagsWindow(*this);
    cache_ = CreateCacheWindow(*this);
    sysInfo_ = CreateSysInfoWindow(*this);
    for (DetailWindow* window : {flags_.get(), cache_.get(), sysInfo_.get()}) {
        window->setWindowIcon(main_->windowIcon());
        connect(window, &DetailWindow::closed, this, [this] {
            main_->show();
            main_->setEnabled(true);
            main_->activateWindow();
        });
        AddWindowKeys(*window);
    }
    AddMainKeys();

    ConnectSavePages(*this);

    connect(main_.get(), &MainWindow::toolbarButtonClicked, this, &Viewer::OnToolbarButton);
    connect(main_.get(), &MainWindow::processorChosen, this, &Viewer::SelectProcessor);
    connect(main_.get(), &MainWindow::closeRequested, this, &Viewer::ExitRoutine);
    connect(main_.get(), &MainWindow::labelDoubleClicked, this,
            [this](TagLabel* label) { CopyByTag(*main_, label->tag); });
    connect(main_.get(), &MainWindow::frameDoubleClicked, this, [this](int frame) {
        CopyMain(frame == kFrameProcessor, frame == kFrameCpuid, frame == kFrameSpeed,
                 frame == kFrameCache);
    });
}

Viewer::~Viewer() = default;

bool Viewer::StartUp() {
    lock_ = InstanceLock::Acquire(options_.lockDirectory, options_.instanceKey);
    if (!lock_) {
        boxes_.Show(AlreadyRunningText(), kProductName, BoxIcon::Critical);
        ExitRoutine();
        return false;
    }
    main_->setWindowTitle(QString::fromLatin1(kProductName) + QStringLiteral(" - ") +
                          QString::fromStdString(VersionText()));
    state.Tables = InitFidVidTables();
    RefreshAll(true);
    if (ended_) return false;
    FillSelector();
    return true;
}

void Viewer::RefreshAll(bool startUp) {
    if (ended_) return;
    std::string commandLine;
    Guarded([&] { commandLine = options_.commandLine(); });
    Guarded([&] { probe_->RetCPU(state.Cpu); });

    if (startUp) {
        bool refuse = true;
        Guarded([&] {
            const std::optional<int32_t> supported = probe_->RetCPUIDSup();
            if (!supported || *supported == 0) return;
            const std::string vendor = CleanText(state.Cpu.Vendor);
            refuse = vendor != "AuthenticAMD" && vendor != "GenuineIntel";
        });
        if (refuse) {
            boxes_.Show(kRefusal, kProductName, BoxIcon::None);
            ExitRoutine();
            return;
        }
    }

    Guarded([&] {
        const std::optional<uint8_t> wow64 = probe_->RetWinType();
        state.Is64BitWindows = !wow64 || *wow64 != 0 ? kTrue : kFalse;
    });
    Guarded([&] { probe_->RetSpeed(state.Speed, 0); });
    Guarded([&] { probe_->RetStep(state.Step); });
    Guarded([&] { probe_->RetL1CacheStat(state.L1Cache); });
    Guarded([&] { probe_->RetL2CacheStat(state.L2Cache); });
    Guarded([&] {
        if (auto l3 = probe_->RetL3CacheStat()) state.L3Cache = std::move(*l3);
    });
    Guarded([&] { probe_->RetStdFlags(state.StdFlags); });

    if (state.StdFlags.FidControl == kTrue) {
        main_->button(kButtonFidVidSeparator)->setVisible(true);
        main_->button(kButtonFidVid)->setVisible(true);
        if (!commandLine.empty()) {
            Guarded([&] { ApplyMultOption(commandLine); });
            Guarded([&] { ApplyVoltOption(commandLine); });
        }
    }
    Guarded([&] { probe_->RetExtFlags(state.ExtFlags); });
    ReadSystemInformation();

    if (!commandLine.empty() && ContainsNoCase(commandLine, "-ghost")) {
        ExitRoutine();
        return;
    }

    Guarded([&] { FillMainWindow(*main_, state, cache_.get(), *probe_); });
    Guarded([&] { flags_->Fill(state); });
    Guarded([&] { cache_->Fill(state); });
    Guarded([&] { sysInfo_->Fill(state); });
}

void Viewer::ReadSystemInformation() {
    Guarded([&] {
        if (auto os = sources_.GetOSVersion(*platform_, state.Is64BitWindows != 0)) {
            state.OsVersion = std::move(*os);
        }
    });
    Guarded([&] { state.Memory = sources_.GetMemoryStatus(*platform_); });
    Guarded([&] { state.Mbm = sources_.ReadMBM5(*platform_, state.MbmLoaded); });
}

void Viewer::ExitRoutine() {
    if (ended_) return;
    ended_ = true;
    Guarded([&] { probe_->DrvUnload(); });
    for (auto* slot : {&flags_, &cache_, &sysInfo_, &about_, &fidVid_, &saveHtml_}) {
        if (*slot) (*slot)->Unload();
    }
    main_->close();
    options_.terminate();
}

void Viewer::FillSelector() {
    QComboBox* selector = main_->selector();
    int count = 0;
    Guarded([&] { count = probe_->RetCPUCount().value_or(0); });
    const bool siblings =
        state.StdFlags.HTT == kTrue && CleanText(state.Cpu.Vendor) != "AuthenticAMD";
    const QSignalBlocker block(selector);
    selector->clear();
    if (count > 1) main_->captions.at(23)->setEnabled(true);
    for (int i = 0; i < count; ++i) {
        QString entry = QStringLiteral("Processor #") + QString::number(i + 1);
        if (siblings && i % 2 == 1) entry += QStringLiteral(" Virtual");
        selector->addItem(entry);
    }
    if (selector->count() == 1) selector->setEnabled(false);
    selector->setCurrentIndex(selector->count() > 0 ? 0 : -1);
}

void Viewer::SelectProcessor(int index) {
    QComboBox* selector = main_->selector();
    if (ended_ || selector->count() < 2 || index == main_->SelectedCpu) return;
    main_->SelectedCpu = static_cast<int16_t>(index);
    selector->setEnabled(false);
    main_->repaint();
    selector->repaint();
    Guarded([&] { probe_->SetCPU(main_->SelectedCpu); });
    selector->setEnabled(true);
    Refresh();
}

void Viewer::Refresh() {
    Guarded([&] { probe_->RetSpeed(state.Speed, 1); });
    RefreshAll(false);
}

void Viewer::OnToolbarButton(int index) {
    switch (index) {
        case kButtonFlags:
            ShowInPlace(*flags_);
            break;
        case kButtonCache:
            ShowInPlace(*cache_);
            break;
        case kButtonRefresh:
            Refresh();
            break;
        case kButtonSystemInformation:
            ShowInPlace(*sysInfo_);
            break;
        case kButtonCopy:
            CopyMain(true, true, true, true);
            break;
        case kButtonSaveHtml:
            ShowOver(saveHtml_, CreateSaveHtmlWindow, *main_);
            break;
        case kButtonScreenShot:
            ScreenShot();
            break;
        case kButtonAbout:
            ShowOver(about_, CreateAboutWindow, *main_);
            break;
        case kButtonFidVid:
            fidVid_ = CreateFidVidWindow(*this);
            fidVid_->setWindowIcon(main_->windowIcon());
            AddWindowKeys(*fidVid_);
            fidVid_->show();
            break;
        case kButtonExit:
            ExitRoutine();
            break;
        default:
            break;
    }
}

void Viewer::ShowInPlace(DetailWindow& window) {
    main_->hide();
    window.move(main_->pos());
    window.show();
}

void Viewer::ShowOver(std::unique_ptr<DetailWindow>& slot,
                      std::unique_ptr<DetailWindow> (*create)(Viewer&), QWidget& opener) {
    if (slot && slot->isVisible()) {
        slot->raise();
        slot->activateWindow();
        return;
    }
    slot = create(*this);
    // As the opener's child the window manager keeps it above the opener. Disabling the opener
    // disables its child windows too: the dialog is enabled again on its own.
    slot->setParent(&opener, slot->windowFlags());
    opener.setEnabled(false);
    slot->setEnabled(true);
    AddDialogKeys(*slot);
    connect(slot.get(), &DetailWindow::closed, this, [opener = QPointer<QWidget>(&opener)] {
        if (!opener) return;
        opener->setEnabled(true);
        opener->activateWindow();  // the keys work there again at once
    });
    slot->show();
    slot->activateWindow();
}

void Viewer::AddMainKeys() {
    struct Key {
        QKeyCombination key;
        int button;
    };
    static constexpr Key kKeys[] = {
        {Qt::Key_F1, kButtonAbout},
        {Qt::Key_F5, kButtonRefresh},
        {kExitKey, kButtonExit},
        {Qt::CTRL | Qt::Key_C, kButtonCopy},
        {Qt::CTRL | Qt::Key_S, kButtonSaveHtml},
    };
    for (const Key& key : kKeys) {
        AddKey(*main_, key.key, [this, button = key.button] { main_->button(button)->trigger(); });
    }
}

void Viewer::AddWindowKeys(DetailWindow& window) {
    struct Key {
        QKeyCombination key;
        WindowCommand command;
    };
    static constexpr Key kKeys[] = {
        {Qt::Key_Escape, WindowCommand::Close},
        {Qt::CTRL | Qt::Key_C, WindowCommand::Copy},
        {Qt::CTRL | Qt::Key_S, WindowCommand::SaveHtml},
    };
    for (const Key& key : kKeys) {
        AddKey(window, key.key, [&window, command = key.command] { window.RunCommand(command); });
    }
    // A window without a Refresh button of its own refreshes as the main window's does.
    AddKey(window, Qt::Key_F5, [this, &window] {
        if (!window.RunCommand(WindowCommand::Refresh)) Refresh();
    });
    // F1 opens About over the three windows that take the main window's place (the FID/VID
    // window comes and goes beside the main window and opens nothing over itself).
    if (&window == flags_.get() || &window == cache_.get() || &window == sysInfo_.get()) {
        AddKey(window, Qt::Key_F1,
               [this, &window] { ShowOver(about_, CreateAboutWindow, window); });
    }
    AddKey(window, kExitKey, [this] { ExitRoutine(); });
}

void Viewer::AddDialogKeys(DetailWindow& window) {
    AddKey(window, Qt::Key_Escape, [&window] { window.RunCommand(WindowCommand::Close); });
    AddKey(window, kExitKey, [this] { ExitRoutine(); });
    if (qobject_cast<SaveHtmlWindow*>(&window) != nullptr) {
        for (QKeyCombination key :
             {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)}) {
            AddKey(window, key, [&window] { window.RunCommand(WindowCommand::Accept); });
        }
    }
}

}  // namespace torvek::viewer
