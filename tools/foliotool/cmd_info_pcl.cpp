#include "platform/MemoryStream.h"
#include "pcl/PCLBuffer.h"

// The pages of a plain PCL stream, split as the viewer splits them.
int CountPclPages(const TQXRMemoryStream& bytes) {
    TPCLBuffer buffer;
    buffer.LoadFromStream(bytes);
    buffer.ParseEntirePCL();
    return buffer.GetPageCount();
}
