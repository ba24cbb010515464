#pragma once

#include "server/SaveUpload.h"

class TServerFlows;
class TQuirebook;

// Connects the package formats to the server: the upload before a save, and the upload queue's
// offer when a package is loaded. The flows must outlive the hooks; nullptr takes them out again.
// Each save's upload is left in the flows (TakeSaveUpload) for the command that saved.
void InstallServerHooks(TServerFlows* flows);

// The upload before a save: an authenticated set's notes and attachments go to the server; what
// cannot be sent (nobody logged in, no answer) goes into the upload queue, and a refusal's answer
// is kept as "lastresponse.xml". Failures are not shown here: the caller tells the outcome.
TSaveUpload UploadBeforeSave(TServerFlows& flows, TQuirebook& set);
