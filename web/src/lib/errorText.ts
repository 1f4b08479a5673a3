// The text a failure is shown with: an error object's message, or whatever was rejected as text (the program
// rejects with its bare message string).
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return "";
  return String(error);
}
