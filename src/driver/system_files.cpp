namespace marcatto {}
