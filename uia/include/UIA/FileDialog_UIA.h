#pragma once
// ZV::UIA::FileDialog: the open and save file dialog.
//
//   ZV::UIA::FileDialog dialog;
//   dialog.setInitialFolder(folder);
//   dialog.addFileType(type);
//   dialog.setTitle(u"Open SysEx");
//   if (dialog.run(ZV::UIA::FileDialog::ModeOpen, parent))
//       use(dialog.resultPath());
//
// The dialog itself is a value that collects what the user is shown; `run`
// passes it to the process-wide sink, which shows it modally and fills in the
// chosen path. Until a windowing sink is installed, `run` answers false as if
// the user had cancelled. Tests install a ScriptedFileDialogSink.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "System/FilePath_GP.h"

namespace ZV::GP {
class FileType;
class FileTypeGroup;
}  // namespace ZV::GP

namespace ZV::UIA {

class Window;

class FileDialog {
public:
    enum Mode : int32_t { ModeOpen = 0, ModeSave = 1 };

    // A filter: one file type or one group of types.
    struct Filter {
        const GP::FileType* type = nullptr;
        const GP::FileTypeGroup* group = nullptr;
    };

    FileDialog();
    ~FileDialog();

    void setInitialFolder(const GP::FilePath& folder) { initialFolder_ = folder; }
    void addFileType(const GP::FileType* type) { filters_.push_back({type, nullptr}); }
    void addFileType(const GP::FileTypeGroup* group) { filters_.push_back({nullptr, group}); }
    void setTitle(std::u16string title) { title_ = std::move(title); }

    // Shows the dialog modally over parent (null: no owner window). True when
    // the user confirmed; resultPath then holds the chosen file.
    bool run(int32_t mode, Window* parent);

    const GP::FilePath& initialFolder() const { return initialFolder_; }
    const std::vector<Filter>& filters() const { return filters_; }
    const std::u16string& title() const { return title_; }
    const GP::FilePath& resultPath() const { return result_; }
    void setResultPath(const GP::FilePath& path) { result_ = path; }

private:
    GP::FilePath initialFolder_;
    std::vector<Filter> filters_;
    std::u16string title_;
    GP::FilePath result_;
};

// Shows file dialogs for the whole process.
class IFileDialogSink {
public:
    virtual ~IFileDialogSink();
    // Shows the dialog; true with dialog.setResultPath called when confirmed.
    virtual bool run(FileDialog& dialog, int32_t mode, Window* parent) = 0;
};

// Installs a sink and returns the previous one; null leaves no sink, and
// every dialog then counts as cancelled. The sink must outlive its
// installation.
IFileDialogSink* setFileDialogSink(IFileDialogSink* sink);

// Answers each dialog with the next scripted path (nullopt: the user
// cancels; a used-up script cancels too) and records what each dialog
// showed.
class ScriptedFileDialogSink : public IFileDialogSink {
public:
    struct Shown {
        int32_t mode = 0;
        GP::FilePath initialFolder;
        std::u16string title;
        std::vector<FileDialog::Filter> filters;
        Window* parent = nullptr;
    };

    void answer(std::optional<GP::FilePath> path) { answers_.push_back(std::move(path)); }
    bool run(FileDialog& dialog, int32_t mode, Window* parent) override;
    const std::vector<Shown>& shown() const { return shown_; }

private:
    std::deque<std::optional<GP::FilePath>> answers_;
    std::vector<Shown> shown_;
};

// Installs a sink for the life of the object and restores the previous one.
class ScopedFileDialogSink {
public:
    explicit ScopedFileDialogSink(IFileDialogSink& sink) : previous_(setFileDialogSink(&sink)) {}
    ~ScopedFileDialogSink() { setFileDialogSink(previous_); }
    ScopedFileDialogSink(const ScopedFileDialogSink&) = delete;
    ScopedFileDialogSink& operator=(const ScopedFileDialogSink&) = delete;

private:
    IFileDialogSink* previous_;
};

}  // namespace ZV::UIA
