#pragma once

#include <QString>

// The per-user data folder: the company folder "Quillory" in the user's data folder, then the
// program's name, created on demand, with a trailing "/". An older "Tamberly Inc" company folder
// is moved to the new name first.
QString PerUserDataFolder();
