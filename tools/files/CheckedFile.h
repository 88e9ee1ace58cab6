#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A file a tool writes: the bytes go to a temporary file beside the target, and
// commit() moves it into place only once every byte is known to be on disk. JUCE's
// streams drop the result of their last flush (and an audio writer's closing header
// write), so a full disk would otherwise leave a short file that claims to be whole.
class CheckedFile
{
public:
    explicit CheckedFile (const juce::File& target);
    ~CheckedFile();

    bool openedOk() const noexcept { return file != nullptr && file->openedOk(); }

    // A stream into the temporary file that a writer may own and delete; it must be
    // gone before commit(), and this object must outlive it.
    std::unique_ptr<juce::OutputStream> makeStream();

    // Flushes and closes the file, checks that it holds every byte written, and moves
    // it over the target. Empty on success; otherwise an error naming the target, the
    // temporary file removed and the target left as it was.
    juce::String commit();

    // The error commit() would give for a write that has already failed.
    juce::String writeError() const;

    const juce::File target;

private:
    class Forward;
    void noteWrite (bool ok);

    juce::TemporaryFile temp;
    std::unique_ptr<juce::FileOutputStream> file;
    juce::int64 end = 0; // how far the file must reach
    bool failed = false;
};

// Writes the bytes to `target` through a CheckedFile: empty, or the error.
juce::String writeChecked (const juce::File& target, const void* data, size_t size);
