#pragma once
// The cloud runs' message pump: processes the pending Qt events and the sends other threads
// wait for (win::DispatchSentMessages), so that the progress ring and the status text are
// painted during long transfers. UseCloudMessagePump() installs it as the pump of
// access/cloudprogress.h; the program calls it once after the application object.
namespace corvell::cloud {

void CloudMessagePump();
void UseCloudMessagePump();

}  // namespace corvell::cloud
