# The TracewellUI executable is added here by the application code (add_executable(TracewellUI ...)
# linking twui).
