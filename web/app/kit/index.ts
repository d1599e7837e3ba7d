export { AppLogo } from "./app-logo";
export { Badge } from "./badge";
export { BatchResultList } from "./batch-result-list";
export { Button, IconButton, type ButtonProps, type ButtonSize, type ButtonVariant } from "./button";
export { Card, SectionHeader } from "./card";
export { CollapsibleSection, useCollapsibleSection } from "./collapsible-section";
export { cn } from "./cn";
export { EmptyState, Spinner } from "./empty-state";
export { Checkbox, Field, SegmentedControl, Select, TextArea, TextInput, Toggle, type SegmentItem } from "./form";
export { HelpTip } from "./help-tip";
export { Modal } from "./modal";
export {
  NumberInput,
  holdNumber,
  limitsText,
  numberDraftShown,
  numberShown,
  outsideLimits,
  readNumber,
  type NumberInputProps,
  type NumberLimits,
} from "./number-input";
