#include "device/simulator/SimulatedBoardCommand.h"

CSimulatedBoardCommand::CSimulatedBoardCommand(CScannerSimulator& scanner)
    : m_scanner(scanner), m_first(scanner.GetCommandHandler(kCmdBoard))
{
}

void CSimulatedBoardCommand::Join()
{
    CScannerSimulator::CommandHandler later = m_scanner.GetCommandHandler(kCmdBoard);
    m_scanner.RegisterCommand(kCmdBoard, false,
                              [first = m_first, later](CScannerSimulator& scanner,
                                                       const DeviceCommand& command, DeviceCommand& reply)
                              {
                                  if (later)
                                  {
                                      later(scanner, command, reply);
                                  }
                                  if (first)
                                  {
                                      first(scanner, command, reply);
                                  }
                              });
}
