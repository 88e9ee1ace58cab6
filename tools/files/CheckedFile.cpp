#include "CheckedFile.h"

class CheckedFile::Forward : public juce::OutputStream
{
public:
    explicit Forward (CheckedFile& f) : owner (f) {}

    void flush() override { owner.file->flush(); }
    bool setPosition (juce::int64 position) override
    {
        const bool ok = owner.file->setPosition (position);
        owner.noteWrite (ok);
        return ok;
    }
    juce::int64 getPosition() override { return owner.file->getPosition(); }
    bool write (const void* data, size_t size) override
    {
        const bool ok = owner.file->write (data, size);
        owner.noteWrite (ok);
        return ok;
    }

private:
    CheckedFile& owner;
};

CheckedFile::CheckedFile (const juce::File& t) : target (t), temp (t), file (std::make_unique<juce::FileOutputStream> (temp.getFile()))
{
    if (! file->openedOk())
        file.reset();
}

CheckedFile::~CheckedFile()
{
    file.reset(); // closed before the temporary file goes with `temp`
}

std::unique_ptr<juce::OutputStream> CheckedFile::makeStream()
{
    if (file == nullptr)
        return nullptr;
    return std::make_unique<Forward> (*this);
}

void CheckedFile::noteWrite (bool ok)
{
    failed = failed || ! ok;
    end = std::max (end, file->getPosition());
}

juce::String CheckedFile::writeError() const
{
    juce::String reason;
    if (file != nullptr && file->getStatus().failed())
        reason = ": " + file->getStatus().getErrorMessage();
    return "cannot write " + target.getFullPathName() + reason;
}

juce::String CheckedFile::commit()
{
    if (file == nullptr)
        return "cannot write " + target.getFullPathName() + ": cannot create a file in "
             + target.getParentDirectory().getFullPathName();

    file->flush(); // and fsync, whose failure the status keeps
    auto error = failed || file->getStatus().failed() ? writeError() : juce::String();
    file.reset();

    // A short write of the last buffer leaves no other trace.
    const auto size = temp.getFile().getSize();
    if (error.isEmpty() && size != end)
        error = "cannot write " + target.getFullPathName() + ": only " + juce::String (size) + " of " + juce::String (end)
              + " bytes reached the disk (is it full?)";

    if (error.isNotEmpty())
    {
        temp.deleteTemporaryFile();
        return error;
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return "cannot move the result into place at " + target.getFullPathName();
    return {};
}

juce::String writeChecked (const juce::File& target, const void* data, size_t size)
{
    CheckedFile out (target);
    if (auto stream = out.makeStream())
        stream->write (data, size);
    return out.commit();
}
