# Kernel objects
