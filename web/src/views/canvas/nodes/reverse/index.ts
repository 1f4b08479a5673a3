export { ReverseNodeView } from "./ReverseNodeView";
export { ReverseCompanionControls } from "./ReverseCompanionControls";
