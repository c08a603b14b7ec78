#pragma once

class ZipOptions;

/// Prints every stored setting, whatever the display mask says, unless `printSettings` is off. Shows no secret.
void printSettingsReport(ZipOptions& options);
