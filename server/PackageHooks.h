#pragma once

#include "server/SaveUpload.h"

class TServerFlows;
class TQuirebook;

// The upload before a save: an authenticated set's notes and attachments go to the server; what
// cannot be sent (nobody logged in, no answer) goes into the upload queue, and a refusal's answer
// is kept as "lastresponse.xml". Failures are not shown here: the caller tells the outcome.
TSaveUpload UploadBeforeSave(TServerFlows& flows, TQuirebook& set);
// The same upload put into the queue without a transfer, when another transfer is running.
TSaveUpload QueueBeforeSave(TServerFlows& flows, TQuirebook& set);
