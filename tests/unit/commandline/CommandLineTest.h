#pragma once

#include "BREVIKC/options/ZipOptions.h"
#include "support/CertificateTest.h"

#include <Arcavel/VXArchiveOptions.h>

#include <functional>

/// Parses command lines as a run does, with a configuration file and certificate stores of its own.
/// An error would end the run for good, so command lines with errors are tested through the program.
class CommandLineTest : public CertificateTest {
protected:
    CommandLineTest();
    ~CommandLineTest() override;

    /// `line` begins with the program's name; "%" stands for the temporary folder, and "_" for a blank in an argument.
    /// `betweenSteps` runs where a policy would have been loaded.
    ZipOptions& run(const std::string& line, const std::function<void(ZipOptions&)>& betweenSteps = {});
    ZipOptions& parse(const std::string& arguments) { return run("brevikc " + arguments); }
    /// Stores settings as the Configuration command does.
    void configure(const std::string& arguments);

    /// What the engine is given for the last command line.
    VXPtr<VXItemOptions> itemOptions() const;
    VXPtr<VXArchiveOptions> archiveOptions() const;
    std::string fileSpecs() const;

    std::string m_warnings; ///< Those of the last command line, as in "W43 W47".
    std::string m_logged;   ///< That command line as it would be logged.
};
