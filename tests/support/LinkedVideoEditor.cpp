// Hands the video editor loader a factory of the editor linked into the test
// program, before main (see LinkedVideoEditor.h).
#include "video/VideoEditorFactory.h"
#include "video/VideoEditorLoader.h"
#include "video/ui/VeskVideoEditController.h"

namespace {
class LinkedVideoEditorFactory : public VideoEditorFactory
{
public:
    VideoEditor* createVideoEditor(const VSKDropRef& drop, QWidget* parent) override
    {
        return new VeskVideoEditController(drop, parent);
    }
};

const bool installed = [] {
    static LinkedVideoEditorFactory factory;
    VideoEditorLoader::setFactory(&factory);
    return true;
}();
} // namespace
