#pragma once

namespace meta::dpl
{

// Holds what a command needs besides the grid it visits: the command's parameters (the command's
// own members) and the grid it writes its result into.
template <class Command> class command_policy : public Command
{
public:
    using command_type = Command;
    using grid_type = typename Command::grid_type;
    using result_type = typename Command::result_type;

    result_type& GetResult() { return m_result; }
    const result_type& GetResult() const { return m_result; }

    // Runs the command with the visited grid as source.
    bool Execute(grid_type& source) { return Command::Run(m_result, source); }

private:
    result_type m_result = Command::NewResult();
};

} // namespace meta::dpl
