#include "supervision/FormEvents.h"

#include "app/TForm1.h"

namespace velmora {

void wireFormEvents(TForm1& form) {}

}  // namespace velmora
