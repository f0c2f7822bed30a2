#include "tools/render_record.h"

#include "record/record_read.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool ReadRenderRecord(const std::string& path, RenderRecord* record, std::string* error) {
    const std::string from = "--from '" + path + "': ";
    RecordError problem;
    if (ReadImageRecordFile(path.c_str(), record, &problem))
        return true;
    switch (problem.problem) {
    case RecordProblem::None:
    case RecordProblem::NotAFile: {
        // Whatever stands at the name: a folder or a pipe given by mistake is no missing file.
        struct stat st {};
        std::string why = "not a regular file (a folder, a FIFO or a device)";
        if (::stat(path.c_str(), &st) != 0)
            why = errno == ENOENT ? "no such file" : std::strerror(errno);
        *error = from + why + "; give a PNG written by vortexa-render --png";
        break;
    }
    case RecordProblem::NotReadable:
        *error = from + "not a readable PNG image" +
                 (problem.detail.empty() ? "" : " (" + problem.detail + ")") +
                 "; give a PNG written by vortexa-render --png";
        break;
    case RecordProblem::Damaged:
        *error = from + "not a readable PNG image (" + problem.detail +
                 "); give a PNG written by vortexa-render --png";
        break;
    case RecordProblem::MissingKey:
        *error = from + "no " + problem.key +
                 " text in the PNG; only a PNG written by vortexa-render --png can be rendered "
                 "again";
        break;
    case RecordProblem::BadValue:
        *error = from + problem.key + " is '" + problem.value + "', expected " + problem.expected +
                 "; render the view again with vortexa-render --png";
        break;
    case RecordProblem::NewerVersion:
        *error = from + problem.key + " is '" + problem.value +
                 "', a record of a newer Vortexa; render it with that version";
        break;
    }
    return false;
}
