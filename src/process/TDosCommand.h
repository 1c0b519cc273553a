#pragma once
// Placeholder interface of the console process runner; the process layer replaces it.

#include <cstdint>
#include <functional>
#include <string>

#include "base/TStringList.h"
#include "platform/Dialogs.h"
#include "platform/UiLoop.h"

namespace velmora {

enum class TReturnCode : std::uint8_t { rcCRLF, rcLF };
enum class TOutputType : std::uint8_t { otEntireLine, otBeginningOfLine };
enum class TShowWindow : std::uint8_t { swHIDE };
enum class TCreationFlag : std::uint8_t { fCREATE_DEFAULT_ERROR_MODE, fCREATE_NEW_CONSOLE };

class TDosCommand;
using TNewLineEvent = std::function<void(TDosCommand& Sender, const std::string& NewLine, TOutputType OutputType)>;
using TTerminateEvent = std::function<void(TDosCommand& Sender, std::uint32_t ExitCode)>;

class TDosCommand {
 public:
  TDosCommand(UiLoop& ui, Dialogs& dialogs) {}
  std::string CommandLine;
  TNewLineEvent OnNewLine;
  TTerminateEvent OnTerminated;
  bool InputToOutput = false;
  std::int32_t MaxTimeAfterBeginning = 0;
  std::int32_t MaxTimeAfterLastOutput = 0;
  TShowWindow ShowWindow = TShowWindow::swHIDE;
  TCreationFlag CreationFlag = TCreationFlag::fCREATE_NEW_CONSOLE;
  TReturnCode ReturnCode = TReturnCode::rcCRLF;
  void Execute() {}
  void Stop() {}
  TStringList* OutputLines() const { return lines_; }
  void setOutputLines(TStringList* lines) { lines_ = lines; }
  std::uint8_t RunStatus() const { return 0; }
  std::uint32_t ResultCode() const { return 0; }
  TReturnCode OutputReturnCode() const { return TReturnCode::rcCRLF; }

 private:
  TStringList* lines_ = nullptr;
};

}  // namespace velmora
