/*
 * Routes each dialog to the one sink held in an atomic pointer for the whole process, and
 * implements the scripted sink, which records a dialog before it takes the next answer.
 */
#include "UIA/FileDialog_UIA.h"

#include <atomic>

namespace ZV::UIA {

namespace {
std::atomic<IFileDialogSink*> currentSink{nullptr};
}

FileDialog::FileDialog() = default;
FileDialog::~FileDialog() = default;

bool FileDialog::run(int32_t mode, Window* parent)
{
    IFileDialogSink* sink = currentSink.load();
    return sink != nullptr && sink->run(*this, mode, parent);
}

IFileDialogSink::~IFileDialogSink() = default;

IFileDialogSink* setFileDialogSink(IFileDialogSink* sink) { return currentSink.exchange(sink); }

bool ScriptedFileDialogSink::run(FileDialog& dialog, int32_t mode, Window* parent)
{
    shown_.push_back({mode, dialog.initialFolder(), dialog.title(), dialog.filters(), parent});
    if (answers_.empty()) return false;
    std::optional<GP::FilePath> next = std::move(answers_.front());
    answers_.pop_front();
    // A scripted cancel is used up too, and the dialog keeps its earlier result path.
    if (!next) return false;
    dialog.setResultPath(*next);
    return true;
}

}  // namespace ZV::UIA
