#include "app/BusMonitorView.h"

#include <Poco/Exception.h>

namespace talvo {

QWidget* createBusMonitorView()
{
    throw Poco::NotImplementedException("The bus monitor page is not part of this build");
}

}  // namespace talvo
