#pragma once
// The verbs of qvsmf. Each takes the arguments after the verb and returns the exit code.
namespace qvsmf {

int RunDump(int argc, char** argv);
int RunRoundtrip(int argc, char** argv);
int RunTransform(int argc, char** argv);
int RunTool(int argc, char** argv);
int RunOpenPeak(int argc, char** argv);

}  // namespace qvsmf
