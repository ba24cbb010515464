#pragma once

class TServerFlows;

// Connects the package formats to the server: the upload before an authenticated save (queued
// when it gets no answer, the answer kept as "lastresponse.xml" when it is a refusal), and the
// upload queue's offer when a package is loaded. The flows must outlive the hooks; nullptr takes
// them out again.
void InstallServerHooks(TServerFlows* flows);
