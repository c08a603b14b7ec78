#pragma once

class ZipOptions;

/// Runs the command of the settings. Problems are reported; a fatal one throws RunEnded.
void processCommand(ZipOptions& options);
